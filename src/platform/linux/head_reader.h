// The response head as it arrives, one line at a time: the final response's status
// (interim 1xx blocks are passed over, except an unasked 101, which ends the response), its
// first Location, its first Set-Cookie values, its content and transfer codings, and the
// framing checks (a status of three digits, conflicting or unreadable Content-Length, transfer
// codings it can undo, the bound on the whole head). Values are kept as the bytes that came,
// whole, without the blanks around them; a folded line continues the field before it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "head_framing.h"
#include "platform/seam.h"
#include "transfer_codings.h"

class HeadReader {
  public:
    // Forgets the last response: a reader serves one request after another.
    void Clear();

    // What one line does to the head.
    enum class LineResult {
        More,      // read on
        Complete,  // that line ended the final head
        Refused,   // the head cannot be read: see overflowed() and invalid()
    };
    LineResult AddLine(std::string_view line);

    bool complete() const { return complete_; }
    std::uint32_t status() const { return status_; }
    // An unasked switch of protocols (101): this side never asks for one and reads nothing of
    // the other protocol, so the response ends with its head.
    bool switchesProtocols() const { return status_ == SWITCHING_PROTOCOLS; }
    static constexpr std::uint32_t SWITCHING_PROTOCOLS = 101;
    // Over MAX_HEAD bytes of head, interim blocks included.
    bool overflowed() const { return overflowed_; }
    // The head cannot be read as HTTP: a status that is not three digits from 100 on, a
    // Content-Length of the final head that leaves the end of its body unknown, or a
    // Transfer-Encoding of a final head with a body whose codings cannot be undone.
    bool invalid() const { return invalid_; }

    std::string_view location() const { return location_; }
    std::size_t cookieCount() const { return cookieCount_; }
    std::string_view cookie(std::size_t index) const { return cookies_[index]; }
    // The Content-Encoding values of the final head, one after another with commas between.
    std::string_view codings() const { return codings_; }
    // The transfer codings of the final head to undo before its content codings ("chunked"
    // aside, which frames the body): a list as codings() gives one.
    std::string_view transferCodings() const { return transfer_.undo; }
    // How the final head frames its body: a last "chunked" transfer coding, other transfer
    // codings (the body runs to the close), or a Content-Length (framing().lengthGiven()).
    bool chunked() const { return transfer_.chunked; }
    bool transferCoded() const { return !transferValues_.empty(); }
    const HeadFraming& framing() const { return framing_; }
    // False for a status whose response has no body: 1xx, 204 and 304.
    bool mayHaveBody() const;
    // True when the connection ends with this response: "Connection: close", or HTTP/1.0
    // without "Connection: keep-alive".
    bool closesConnection() const { return close_ || (http10_ && !keepAlive_); }

    // The most response head taken, the platform's default bound on Windows
    // (MAX_RESPONSE_HEADER_SIZE); a larger head is refused.
    static constexpr std::size_t MAX_HEAD = 64 * 1024;

  private:
    enum class Field : unsigned char {
        None,
        Location,
        SetCookie,
        ContentEncoding,
        TransferEncoding
    };

    void StartBlock(std::string_view statusLine);
    void AddField(std::string_view line);
    void Fold(std::string_view line);
    bool EndBlock();
    void ReadConnection(std::string_view value);

    bool complete_ = false;
    bool overflowed_ = false;
    bool invalid_ = false;
    std::uint32_t status_ = 0;
    std::size_t headBytes_ = 0;
    HeadFraming framing_;
    Field last_ = Field::None;  // the field a folded line would continue
    bool locationSeen_ = false;
    std::string location_;
    std::size_t cookieCount_ = 0;
    std::string cookies_[MAX_SET_COOKIE_VALUES];  // their room is kept from one head to the next
    std::string codings_;
    std::string transferValues_;  // the Transfer-Encoding values, joined by commas
    TransferCodings transfer_;
    bool http10_ = false;     // the status line says HTTP/1.0
    bool close_ = false;      // Connection names "close"
    bool keepAlive_ = false;  // Connection names "keep-alive"
};
