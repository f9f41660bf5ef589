#include "copy_out.h"

#include <climits>
#include <cstring>
#include <cwchar>
#include <new>

namespace {

// Room for the longest message (38 characters) many times over.
constexpr std::size_t MESSAGE_CAPACITY = 256;

int Utf8Size(const wchar_t* text, std::size_t size) {
    if (size == 0 || size > INT_MAX) return 0;
    return WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(size), nullptr, 0, nullptr,
                               nullptr);
}

}  // namespace

void CopyOutText(const wchar_t* text, std::size_t size, char* buffer, int* length) {
    const int needed = Utf8Size(text, size);
    if (length == nullptr) return;
    const int capacity = *length;
    if (buffer != nullptr && capacity > 0 && needed > 0) {
        char* scratch = new (std::nothrow) char[static_cast<std::size_t>(needed) + 1];
        if (scratch != nullptr) {
            const int converted =
                WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(size), scratch, needed,
                                    nullptr, nullptr);
            if (converted == needed) {
                const int copied = needed < capacity - 1 ? needed : capacity - 1;
                std::memcpy(buffer, scratch, static_cast<std::size_t>(copied));
                buffer[copied] = '\0';
            }
            delete[] scratch;
        }
    }
    *length = needed;
}

int CopyOutErrorMessage(DWORD code, char* buffer, int* length) {
    wchar_t message[MESSAGE_CAPACITY] = {};
    swprintf_s(message, MESSAGE_CAPACITY, L"WinHTTP error: %lu (0x%08X)",
               static_cast<unsigned long>(code), static_cast<unsigned int>(code));
    const int measured = WideCharToMultiByte(CP_UTF8, 0, message, -1, nullptr, 0, nullptr, nullptr);
    if (length == nullptr) return measured;
    const int count = measured > 0 ? measured - 1 : 0;
    if (buffer != nullptr && *length > 0 && count > 0) {
        WideCharToMultiByte(CP_UTF8, 0, message, -1, buffer, *length, nullptr, nullptr);
    }
    *length = count;
    return count;
}
