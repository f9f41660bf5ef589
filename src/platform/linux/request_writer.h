// The bytes of a request as this side writes them on its connection: the request line (in
// absolute form through a forwarding proxy), Host, the core's lines as the core built and
// checked them, the session's User-Agent and the Accept-Encoding the body decoder undoes
// unless the core's lines carry them, Proxy-Authorization for a forwarding proxy with
// credentials, Content-Length for a body; nothing else (no Expect).
#pragma once

#include <string>
#include <string_view>

#include "platform/seam.h"

struct RequestFrame {
    std::string_view origin;         // "scheme://host:port", for the absolute form
    bool absolute = false;           // through a forwarding proxy
    std::string_view authorization;  // "Basic ...", for that proxy
    std::string_view agentLine;      // "User-Agent: agent", or empty
    bool withBody = false;
};

// Writes the request's head into out (cleared first); scratch is room for one text.
void WriteRequestHead(const RequestDescription& request, const RequestFrame& frame,
                      std::string& out, std::string& scratch);

// The origin of the request, "scheme://host:port"; the host must stand in a URL.
void WriteOrigin(const RequestDescription& request, std::string& out);
