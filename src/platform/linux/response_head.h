// The status of a response and the fields the layer answers queries for (Location,
// Set-Cookie, Content-Length and Content-Encoding), gathered from the header lines libcurl hands
// over. Interim (1xx) blocks are dropped, except a 101, which ends the response; the first block
// with a final status is kept, and anything after it (trailers) is ignored. Other fields are
// passed over without being stored.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "winhttp_api.h"

// The fields a head keeps.
enum class HeadField {
    Location = 0,
    SetCookie = 1,
    // What a body is checked against: its announced length and a coding that changes it.
    ContentLength = 2,
    ContentEncoding = 3,
};

class ResponseHead {
  public:
    // One line as it arrived, line ending included.
    void AddLine(std::string_view line) {
        // Most lines of a head name no kept field and end none (while none is open): passed
        // over here, without a call. See MayNameKeptField.
        if (lastKind_ == NOT_KEPT && !line.empty() &&
            PASSED_OVER[static_cast<unsigned char>(line.front())])
            return;
        Look(line);
    }

    // True once the blank line that ends the final header block has arrived.
    bool complete() const { return complete_; }
    // The numeric status of the final response; 0 when its status line held none.
    DWORD status() const { return status_; }
    // The value of the index-th kept field of that name (ASCII case ignored) into value;
    // false when there is none. The value stays valid until the next line is added.
    bool Find(std::string_view name, DWORD index, std::string_view& value) const;
    // The same for a field named by its kind, without comparing names.
    bool Find(HeadField field, DWORD index, std::string_view& value) const;

  private:
    // Where a kept field's value stands in text_. 32 bits are plenty: the transfer takes at
    // most 64 KiB of head.
    struct Field {
        std::uint32_t value;
        std::uint32_t valueLength;
    };

    static constexpr int NOT_KEPT = -1;

    // True for the first byte of a line that is no status line, no end of the block, no folded
    // line, and cannot start the name of a kept field (the first byte of each folds to 'l',
    // 's' or 'c').
    static constexpr std::array<bool, 256> PASSED_OVER = [] {
        std::array<bool, 256> table{};
        for (int byte = 0; byte < 256; ++byte) {
            const int folded = byte >= 'A' && byte <= 'Z' ? byte + ('a' - 'A') : byte;
            table[static_cast<std::size_t>(byte)] = folded != 'l' && folded != 's' &&
                                                    folded != 'c' && byte != 'H' && byte != '\r' &&
                                                    byte != '\n' && byte != ' ' && byte != '\t';
        }
        return table;
    }();
    void Look(std::string_view line);

    Field& Last(int kind) { return more_[kind].empty() ? firsts_[kind] : more_[kind].back(); }

    bool complete_ = false;
    std::uint8_t firstsKept_ = 0;  // a bit per kind (1 << HeadField): its first one is held
    int lastKind_ = NOT_KEPT;      // where the last field line went: a folded line continues it
    DWORD status_ = 0;
    std::string text_;  // the kept values of the current block, one after another
    // The fields of each kind (by HeadField), each in the order they arrived, so that the
    // index-th one is found without looking at the others. The first of a kind is held in
    // place: most heads carry at most one field of each kind and need no allocation for it.
    Field firsts_[4];
    std::vector<Field> more_[4];  // the second one on
};
