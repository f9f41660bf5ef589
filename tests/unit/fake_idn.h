// The fake platform's IdnToAscii: a real Punycode encoding of each label that is not ASCII
// (ASCII letters lowered, no other mapping), recorded call by call, with scripted results.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/windows/winhttp_surface.h"

namespace fake {

struct IdnCall {
    std::wstring input;  // the units passed, as many as the length said
    int inputLength;
    DWORD flags;
    int outputSize;
};

// The calls since the last reset or ClearRecords, in order.
std::vector<IdnCall> IdnCalls();
// From now on every call fails with error (0: converts again).
void FailIdn(DWORD error);
// From now on every call yields result as the conversion (nothing: converts again).
void ScriptIdn(std::optional<std::wstring> result);
// Forgets calls and scripts; Reset calls it. ClearIdnRecords forgets the calls only.
void ResetIdn();
void ClearIdnRecords();

}  // namespace fake
