// Rows: cookie texts and User-Agent texts. Cookie texts of 1 MiB and with every control
// character: the list keeps what the import rules keep, HttpGetCookies gives it back as UTF-8,
// and the Cookie line leaves out the pairs that cannot stand in a header. Agents holding a
// control character other than tab change nothing; others are cut to 255 characters.
#include <climits>

#include "arguments_support.h"

namespace args {
namespace {

constexpr std::size_t MIB = 1 << 20;

std::string ControlName(unsigned c) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%02X", c);
    return text;
}

// The UTF-8 form of one code point (U+0080 to U+07FF here).
std::string Utf8Of(unsigned c) {
    if (c < 0x80) return std::string(1, static_cast<char>(c));
    return {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
}

Row SetCookiesRow(const std::string& name, std::function<std::wstring()> text,
                  const std::string& list, const std::string& header) {
    return {"HttpSetCookies, " + name,
            [text](Ctx& c) { Vh().SetCookies(c.session, text().c_str()); },
            {.cookies = list, .cookieHeader = header}};
}

void ControlCharacterRows(std::vector<Row>& rows) {
    std::vector<unsigned> controls;
    for (unsigned c = 1; c < 0x20; ++c) controls.push_back(c);
    controls.push_back(0x7F);
    for (unsigned c : controls) {
        const wchar_t unit = static_cast<wchar_t>(c);
        const std::string byte(1, static_cast<char>(c));
        const bool sent = c == '\t';  // the only control that can stand in a header value
        const std::string value = "a=1; b=x" + byte + "y; d=2";
        rows.push_back(SetCookiesRow(
            "control " + ControlName(c) + " inside a value",
            [unit] { return L"a=1; b=x" + std::wstring(1, unit) + L"y; d=2"; }, value,
            sent ? value : "a=1; d=2"));
        const std::string named = "a=1; n" + byte + "m=v; d=2";
        rows.push_back(SetCookiesRow(
            "control " + ControlName(c) + " inside a name",
            [unit] { return L"a=1; n" + std::wstring(1, unit) + L"m=v; d=2"; }, named,
            sent ? named : "a=1; d=2"));
    }
    // C1 controls are not ASCII: they go out as their UTF-8 bytes.
    for (unsigned c : {0x80u, 0x85u, 0x9Fu}) {
        const std::string value = "a=x" + Utf8Of(c) + "y";
        rows.push_back(SetCookiesRow(
            "C1 control " + ControlName(c) + " inside a value",
            [c] { return L"a=x" + std::wstring(1, static_cast<wchar_t>(c)) + L"y"; }, value,
            value));
    }
    rows.push_back(SetCookiesRow(
        "the text ends at a zero unit", [] { return std::wstring(L"a=1; b=2\0c=3", 12); },
        "a=1; b=2", "a=1; b=2"));
    rows.push_back(SetCookiesRow(
        "unpaired surrogates and units past U+10FFFF",
        [] {
            return L"s=x" + std::wstring(1, wchar_t(0xD800)) + L"y; t=" +
                   std::wstring(1, wchar_t(0x110000)) + L"; u=" + std::wstring(1, wchar_t(-1));
        },
        "s=x\xEF\xBF\xBDy; t=\xEF\xBF\xBD; u=\xEF\xBF\xBD",
        "s=x\xEF\xBF\xBDy; t=\xEF\xBF\xBD; u=\xEF\xBF\xBD"));
    rows.push_back(SetCookiesRow(
        "the empty text", [] { return std::wstring(); }, "", "(none)"));
}

// The 1 MiB value: "big=" and v's, 1 MiB in all.
std::wstring BigValue() {
    return L"big=" + std::wstring(MIB - 4, L'v');
}

// 1 MiB of pairs that each hold a control character, and one plain pair at the end.
std::string ControlPairs() {
    std::string text;
    for (int i = 0; text.size() < MIB; ++i) text += "c" + std::to_string(i) + "=\x01; ";
    return text + "ok=1";
}

void MebibyteRows(std::vector<Row>& rows) {
    // Such a Cookie line is not sent here: the test server reads lines of 64 KiB at most.
    rows.push_back({"HttpSetCookies, a value of 1 MiB; a copy cut at 100 bytes",
                    [](Ctx& c) {
                        Vh().SetCookies(c.session, BigValue().c_str());
                        c.length = 100;
                        Vh().GetCookies(c.session, c.buf(), &c.length);
                    },
                    {.length = static_cast<int>(MIB),
                     .written = Bytes("big=" + std::string(95, 'v') + '\0'),
                     .cookies = "big=" + std::string(MIB - 4, 'v'),
                     .echo = false}});
    rows.push_back(SetCookiesRow(
        "1 MiB of pairs holding a control character, then a plain one",
        [] { return Widen(ControlPairs()); }, ControlPairs(), "ok=1"));
    rows.push_back(SetCookiesRow(
        "1 MiB of separators and blanks",
        [] {
            std::wstring text;
            while (text.size() < MIB) text += L"; \t\r\n;";
            return text;
        },
        "", "(none)"));
}

Row AgentRow(const std::string& name, std::function<std::wstring()> agent,
             const std::string& received) {
    return {"HttpSetUserAgent, " + name,
            [agent](Ctx& c) { Vh().SetUserAgent(c.session, agent().c_str()); },
            {.agent = received}};
}

void AgentRows(std::vector<Row>& rows) {
    const std::string kept = "RowAgent/1";  // what the prepared session sends
    rows.push_back(AgentRow(
        "CR inside changes nothing", [] { return L"A\rB"; }, kept));
    rows.push_back(AgentRow(
        "LF inside changes nothing", [] { return L"A\nX-Injected: 1"; }, kept));
    rows.push_back(AgentRow(
        "CR past the 255th character changes nothing",
        [] { return std::wstring(300, L'a') + L"\r"; }, kept));
    rows.push_back(AgentRow(
        "control 0x01 inside changes nothing",
        [] {
            return L"A\x01"
                   L"B";
        },
        kept));
    rows.push_back(AgentRow(
        "control 0x7F inside changes nothing",
        [] {
            return L"A\x7f"
                   L"B";
        },
        kept));
    rows.push_back(AgentRow(
        "the empty text: no line", [] { return std::wstring(); }, "(none)"));
    rows.push_back(AgentRow(
        "a tab inside goes out", [] { return L"A\tB"; }, "A\tB"));
    rows.push_back(AgentRow(
        "255 characters are taken whole", [] { return std::wstring(255, L'a'); },
        std::string(255, 'a')));
    rows.push_back(AgentRow(
        "256 characters are cut to 255", [] { return std::wstring(255, L'a') + L"b"; },
        std::string(255, 'a')));
    rows.push_back(AgentRow(
        "10 000 characters are cut to 255",
        [] { return std::wstring(255, L'a') + std::wstring(9745, L'b'); }, std::string(255, 'a')));
    rows.push_back(AgentRow(
        "an unpaired surrogate and a unit past U+10FFFF",
        [] { return L"A" + std::wstring(1, wchar_t(0xDC00)) + std::wstring(1, wchar_t(0x110000)); },
        "A\xEF\xBF\xBD\xEF\xBF\xBD"));
}

}  // namespace

std::vector<Row> TextRows() {
    std::vector<Row> rows;
    ControlCharacterRows(rows);
    MebibyteRows(rows);
    AgentRows(rows);
    return rows;
}

}  // namespace args
