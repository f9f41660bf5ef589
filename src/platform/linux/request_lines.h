// What goes out for a request: its URL and its header lines in the form libcurl takes them.
#pragma once

#include "channel.h"
#include "platform/seam.h"

// Builds channel.url from the description: scheme, host, port and the target, escaped as the
// platform escapes an object name on Windows. False when the host cannot stand in a URL (it
// could not be resolved).
bool BuildUrl(const RequestDescription& request, Channel& channel);

// Builds the header list into channel (lineText, lineNodes) and returns its head: the core's
// lines in order, then the lines that switch off libcurl's own Accept, Expect and Content-Type,
// the session's User-Agent and the Accept-Encoding this side decodes, each unless the core's
// lines carry that header. A line that is no "Name: value" is left out.
curl_slist* BuildHeaderList(const RequestDescription& request, bool withBody,
                            const std::string& agentLine, Channel& channel);
