// What a response's Transfer-Encoding asks of its reader (RFC 9112 §6.1). The chunked reader
// undoes "chunked" and frames the body by it; every other transfer coding is undone by the body
// decoder, before the content codings. The body is never handed over with a transfer coding
// left on it: a coding the decoder does not know refuses the response.
#pragma once

#include <string>
#include <string_view>

struct TransferCodings {
    // False when the body cannot be read: a coding the decoder does not know, or "chunked"
    // listed more than once or before another coding (a body coded after chunks would run to
    // the close, and the chunks inside it could be taken for its framing).
    bool readable = true;
    // The codings to undo besides "chunked" and "identity", in the order they were applied
    // (the order listed), as the body decoder takes a Content-Encoding list; empty for none.
    std::string undo;
    // True when "chunked" ends the list: chunks frame the body. Without it, a body with transfer
    // codings runs to the close.
    bool chunked = false;
};

// Reads the Transfer-Encoding values of one head, joined by commas.
TransferCodings ReadTransferCodings(std::string_view values);
