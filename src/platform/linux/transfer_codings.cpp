/*
 * Walks the comma-joined list once, left to right, sorting codings into the chunked flag or the
 * undo list, and gives up at the first it cannot accept.
 */
#include "transfer_codings.h"

#include "body_decoder.h"
#include "text/header_text.h"

namespace {

TransferCodings Unreadable() {
    TransferCodings read;
    read.readable = false;
    return read;
}

}  // namespace

TransferCodings ReadTransferCodings(std::string_view values) {
    TransferCodings read;
    bool chunked = false;
    while (!values.empty()) {
        const std::size_t comma = values.find(',');
        // Empty elements of a list count for nothing (RFC 9110 §5.6.1).
        const std::string_view coding = TrimBlanksAndLineEnds(values.substr(0, comma));
        // Without the npos case, npos + 1 would wrap to 0, remove nothing and loop forever.
        values.remove_prefix(comma == std::string_view::npos ? values.size() : comma + 1);
        if (coding.empty() || EqualsIgnoringAsciiCase(coding, "identity")) continue;
        // Tested after the skip above, so "chunked, identity" still reads while "chunked, chunked"
        // is refused.
        if (chunked) return Unreadable();  // nothing may follow "chunked", itself included
        if (EqualsIgnoringAsciiCase(coding, "chunked")) {
            chunked = true;
            read.chunked = true;
            continue;
        }
        if (!BodyDecoder::Undoes(coding)) return Unreadable();
        if (!read.undo.empty()) read.undo += ',';
        read.undo.append(coding);
    }
    return read;
}
