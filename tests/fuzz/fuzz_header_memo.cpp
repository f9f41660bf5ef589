// The session's header memo against the plain parse: over requests that hand over the same
// texts, other texts, or the same texts in other places, every request gets the same result
// for each text and the same lines as a block filled the plain way.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "header_lines.h"
#include "header_memo.h"

namespace {

// Texts are separated by the unit 0x1E in the input.
std::vector<std::wstring> SplitTexts(const std::wstring& all) {
    std::vector<std::wstring> texts(1);
    for (wchar_t unit : all) {
        if (unit == 0x1E) {
            texts.emplace_back();
        } else {
            texts.back().push_back(unit);
        }
    }
    return texts;
}

void OneRequest(HeaderMemo& memo, const std::vector<std::wstring>& texts) {
    HeaderBlock remembered;
    HeaderBlock plain;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const std::wstring& text = texts[i];
        if (text.empty()) continue;  // the layer refuses an empty text before any parse
        const DWORD expected = plain.Add(text.data(), text.size());
        FUZZ_CHECK(memo.Add(remembered, i, text.data(), text.size()) == expected,
                   "the memo gives the plain result");
        FUZZ_CHECK(remembered.text() == plain.text(), "the memo gives the plain lines");
        FUZZ_CHECK(remembered.count() == plain.count(), "the memo counts the plain lines");
        for (KnownHeader name :
             {KNOWN_ACCEPT, KNOWN_EXPECT, KNOWN_CONTENT_TYPE, KNOWN_USER_AGENT}) {
            FUZZ_CHECK(remembered.Has(name) == plain.Has(name), "the memo knows the plain names");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::wstring> texts = SplitTexts(fuzz::WideFromBytes(data, size));
    HeaderMemo memo;
    OneRequest(memo, texts);
    OneRequest(memo, texts);  // every text where it was
    // Each text moved one place on, so each meets what the memo holds for another.
    std::vector<std::wstring> moved(texts.begin() + 1, texts.end());
    moved.push_back(texts.front());
    OneRequest(memo, moved);
    // Each text changed in its last unit, in the same places.
    std::vector<std::wstring> changed = texts;
    for (std::wstring& text : changed) {
        if (!text.empty()) text.back() = text.back() == L'a' ? L'b' : L'a';
    }
    OneRequest(memo, changed);
    OneRequest(memo, texts);
    return 0;
}
