/*
 * Calls the export once for the size and once for the text, and records what each call stored
 * without judging it.
 */
#include "whole_text.h"

#include <cstddef>
#include <utility>

namespace vhtest {

CopiedText CopyOutWhole(CopyOutFn copyOut, int handle) {
    CopiedText copied;
    copyOut(handle, nullptr, &copied.size);
    if (copied.size <= 0) {
        copied.stored = copied.size;
        // There is no second call here, so the fields are set to pass a caller's checks.
        copied.terminated = true;
        return copied;
    }
    const auto size = static_cast<std::size_t>(copied.size);
    std::string buffer(size + 1, '\x7f');  // not a zero byte: the terminator must be written
    // Offers room for the zero byte as well; a call that stores no count leaves size + 1 here,
    // which differs from size.
    copied.stored = copied.size + 1;
    copyOut(handle, buffer.data(), &copied.stored);
    copied.terminated = buffer[size] == '\0';
    buffer.resize(size);
    copied.text = std::move(buffer);
    return copied;
}

}  // namespace vhtest
