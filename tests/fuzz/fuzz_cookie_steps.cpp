// A run of steps on one cookie list, each checked against a plain model: a bare vector changed
// by the plain merge and rendered by the plain rendering. The input is cut at zero bytes; the
// first unit of each piece picks the step (import the rest, merge the rest, clear, copy the
// list, or only look) and the rest is its text. After every step the pairs, the cookie text and
// the Cookie line must be what the model gives, whatever the list keeps beside its pairs.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cookies/cookie_forms.h"
#include "cookies/cookie_list.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CookieList list;
    std::vector<CookiePair> model;
    for (const std::wstring& piece : fuzz::SplitAtZeroBytes(data, size)) {
        if (piece.empty()) continue;
        const std::wstring text = piece.substr(1);
        // The step's own check of the line is skipped on odd units, so that changes can pile
        // up before a line is rendered.
        const auto step = static_cast<std::uint32_t>(piece[0]);
        switch (step % 8) {
            case 0: {
                list.ImportCookies(text.c_str());
                CookieList plain;
                plain.ImportCookies(text.c_str());
                model = plain.Pairs();
                break;
            }
            case 1:
                list.Clear();
                model.clear();
                break;
            case 2: {
                const CookieList copy = list;
                list = copy;
                break;
            }
            case 3:
                break;
            default:
                list.ApplySetCookie(text.c_str());
                MergeSetCookiePlain(model, text.c_str());
                break;
        }
        FUZZ_CHECK(list.Pairs().size() == model.size(), "the list holds the model's pairs");
        for (std::size_t i = 0; i < model.size(); ++i) {
            FUZZ_CHECK(
                list.Pairs()[i].name == model[i].name && list.Pairs()[i].value == model[i].value,
                "each pair is the model's pair");
        }
        if ((step / 8) % 2 == 1) continue;
        FUZZ_CHECK(
            list.RequestCookieLine() == RenderCookiesPlain(model, true, L"Cookie: ", L"\r\n"),
            "the Cookie line is the plain rendering of the model");
        FUZZ_CHECK(list.GetCookieString() == RenderCookiesPlain(model, false, {}, {}),
                   "the cookie text is the plain rendering of the model");
    }
    // The last word: whatever was skipped, the line now is the model's.
    FUZZ_CHECK(list.RequestCookieLine() == RenderCookiesPlain(model, true, L"Cookie: ", L"\r\n"),
               "the Cookie line is the plain rendering of the model");
    return 0;
}
