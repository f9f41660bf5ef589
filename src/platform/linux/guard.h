// The exception fence of every layer operation: nothing thrown inside may leave it.
#pragma once

#include <new>

#include "winhttp_api.h"

// Runs body and returns its result. An exception becomes failure, with the last error set to
// ERROR_NOT_ENOUGH_MEMORY for an allocation failure and ERROR_WINHTTP_INTERNAL_ERROR otherwise.
template <typename Result, typename Body>
Result Guarded(Result failure, Body&& body) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    } catch (...) {
        SetLastError(ERROR_WINHTTP_INTERNAL_ERROR);
    }
    return failure;
}

// Sets the last error to code and returns failure: the common way out of a failing call.
template <typename Result>
Result FailWith(DWORD code, Result failure) {
    SetLastError(code);
    return failure;
}
