// The fake IdnToAscii (see fake_idn.h). A name with U+FFFD or a unit that is no Unicode scalar
// value has no ASCII form, as on the real platforms.
#include "fake_idn.h"

#include "fake_state.h"

namespace {

// Guarded by the fake's lock: every access runs inside an InsideCall.
struct IdnState {
    std::vector<fake::IdnCall> calls;
    DWORD error = 0;
    std::optional<std::wstring> result;
};

IdnState& TheIdnState() {
    static IdnState* state = new IdnState;  // never destroyed, as the rest of the fake
    return *state;
}

char Digit(std::uint32_t value) {
    // Values 0 to 25 give a to z, and 26 to 35 give 0 to 9.
    return static_cast<char>(value < 26 ? 'a' + value : '0' + (value - 26));
}

// Computes the bias for the next number from the size of the last one. The first delta is cut much
// harder, since it also spans the jump from 128 to the first code point: 745 over 6 points gives
// 745 / 700 = 1, then a bias of 36 / 39 = 0.
std::uint32_t Adapt(std::uint32_t delta, std::uint32_t points, bool first) {
    delta = first ? delta / 700 : delta / 2;
    delta += delta / points;
    std::uint32_t k = 0;
    while (delta > 35 * 26 / 2) {
        delta /= 35;
        k += 36;
    }
    return k + 36 * delta / (delta + 38);
}

// RFC 3492 Punycode of one label, without the "xn--" prefix.
std::wstring Punycode(const std::u32string& label) {
    std::wstring out;
    for (char32_t c : label) {
        if (c < 0x80) out.push_back(static_cast<wchar_t>(c));
    }
    const std::size_t basic = out.size();
    std::size_t handled = basic;
    // The hyphen separates the ASCII units from the encoded digits, so a label without ASCII units
    // gets none.
    if (basic > 0) out.push_back(L'-');
    std::uint32_t n = 128, delta = 0, bias = 72;
    while (handled < label.size()) {
        // Starts one above the largest code point that Convert lets through, so the scan always
        // finds the smallest one not yet handled.
        std::uint32_t m = 0x10FFFF + 1;
        for (char32_t c : label) {
            if (c >= n && c < m) m = c;
        }
        delta += (m - n) * static_cast<std::uint32_t>(handled + 1);
        n = m;
        for (char32_t c : label) {
            // Delta counts the insertion positions passed over. In "bücher" the jump from 128 to
            // 252 over 6 positions gives 744, and the "b" before the "ü" makes it 745.
            if (c < n) ++delta;
            if (c != n) continue;
            std::uint32_t q = delta;
            // Writes delta as digits of varying base, lowest first. For 745 with bias 72 the
            // digits are 10, 21 and 0, so "bücher" becomes "bcher-kva".
            for (std::uint32_t k = 36;; k += 36) {
                const std::uint32_t t = k <= bias ? 1 : k >= bias + 26 ? 26 : k - bias;
                if (q < t) break;
                out.push_back(static_cast<wchar_t>(Digit(t + (q - t) % (36 - t))));
                q = (q - t) / (36 - t);
            }
            out.push_back(static_cast<wchar_t>(Digit(q)));
            bias = Adapt(delta, static_cast<std::uint32_t>(handled + 1), handled == basic);
            delta = 0;
            ++handled;
        }
        ++delta;
        ++n;
    }
    return out;
}

bool Convert(const std::wstring& name, std::wstring& out) {
    std::u32string label;
    // Ends a label: it is encoded only when it holds a non-ASCII unit, and an empty label adds
    // nothing.
    auto flush = [&] {
        bool ascii = true;
        for (char32_t c : label) ascii = ascii && c < 0x80;
        if (!ascii) out += L"xn--" + Punycode(label);
        if (ascii) {
            for (char32_t c : label) out.push_back(static_cast<wchar_t>(c));
        }
        label.clear();
    };
    for (wchar_t unit : name) {
        // Going through an unsigned type turns a negative wchar_t into a huge value, which the
        // range check then rejects.
        auto c = static_cast<char32_t>(static_cast<std::uint32_t>(unit));
        if (c == 0xFFFD || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
        if (c >= U'A' && c <= U'Z') c += U'a' - U'A';
        if (c == U'.') {
            flush();
            out.push_back(L'.');
        } else {
            label.push_back(c);
        }
    }
    // The last label has no dot after it to trigger the flush.
    flush();
    return true;
}

int Fail(DWORD error) {
    SetLastError(error);
    return 0;
}

}  // namespace

int IdnToAscii(DWORD flags, LPCWSTR unicode, int unicodeLength, LPWSTR ascii, int asciiSize) {
    fake::detail::InsideCall call;
    IdnState& s = TheIdnState();
    // These calls are rejected before recording, so IdnCalls does not show them.
    if (unicode == nullptr || unicodeLength == 0 || unicodeLength < -1 || asciiSize < 0 ||
        (ascii == nullptr && asciiSize != 0)) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    const std::wstring input = unicodeLength == -1
                                   ? std::wstring(unicode) + L'\0'
                                   : std::wstring(unicode, static_cast<std::size_t>(unicodeLength));
    s.calls.push_back(fake::IdnCall{input, unicodeLength, flags, asciiSize});
    // A forced error wins over a scripted result, and the call is already on record.
    if (s.error != 0) return Fail(s.error);
    std::wstring output;
    if (s.result) {
        output = *s.result;
    } else if (!Convert(input, output)) {
        return Fail(ERROR_INVALID_NAME);
    }
    // A zero size asks only for the length needed, and nothing is written.
    if (asciiSize == 0) return static_cast<int>(output.size());
    if (output.size() > static_cast<std::size_t>(asciiSize)) return Fail(ERROR_INSUFFICIENT_BUFFER);
    // Copies exactly the counted units and adds no terminator.
    output.copy(ascii, output.size());
    return static_cast<int>(output.size());
}

namespace fake {

std::vector<IdnCall> IdnCalls() {
    fake::detail::InsideCall call;
    return TheIdnState().calls;
}

void FailIdn(DWORD error) {
    fake::detail::InsideCall call;
    TheIdnState().error = error;
}

void ScriptIdn(std::optional<std::wstring> result) {
    fake::detail::InsideCall call;
    TheIdnState().result = std::move(result);
}

void ResetIdn() {
    fake::detail::InsideCall call;
    IdnState& s = TheIdnState();
    s.calls.clear();
    s.error = 0;
    s.result.reset();
}

// Keeps the forced error and the scripted result, unlike ResetIdn.
void ClearIdnRecords() {
    fake::detail::InsideCall call;
    TheIdnState().calls.clear();
}

}  // namespace fake
