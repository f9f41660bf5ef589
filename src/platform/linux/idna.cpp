// libcurl's URL API does the conversion: the name is set as a URL's host and read back with
// CURLU_PUNYCODE. libcurl 7.88 hands the name to libidn2 as text in the charset of the calling
// thread's locale, so the read runs under a UTF-8 character-type locale set for this thread
// alone and put back after; the process's locale is never touched.
#include "idna.h"

#include <curl/curl.h>
#include <locale.h>

#include <memory>
#include <new>

namespace {

// The longest name DNS carries; a longer one has no ASCII form.
constexpr std::size_t MAX_NAME_LENGTH = 255;

// A UTF-8 character-type locale on this thread for the life of the object, when the system
// has one.
class ThreadUtf8Locale {
  public:
    ThreadUtf8Locale() : utf8_(newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0))) {
        if (utf8_ != static_cast<locale_t>(0)) previous_ = uselocale(utf8_);
    }
    ~ThreadUtf8Locale() {
        if (utf8_ == static_cast<locale_t>(0)) return;
        uselocale(previous_);
        freelocale(utf8_);
    }
    ThreadUtf8Locale(const ThreadUtf8Locale&) = delete;
    ThreadUtf8Locale& operator=(const ThreadUtf8Locale&) = delete;

  private:
    locale_t utf8_;
    locale_t previous_ = static_cast<locale_t>(0);
};

struct UrlCleanup {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

}  // namespace

bool NameToAscii(const std::string& name, std::string& out) {
    const std::unique_ptr<CURLU, UrlCleanup> url(curl_url());
    if (!url) throw std::bad_alloc();
    if (curl_url_set(url.get(), CURLUPART_SCHEME, "http", 0) != CURLUE_OK ||
        curl_url_set(url.get(), CURLUPART_HOST, name.c_str(), 0) != CURLUE_OK) {
        return false;
    }
    char* host = nullptr;
    CURLUcode code;
    {
        const ThreadUtf8Locale utf8;
        code = curl_url_get(url.get(), CURLUPART_HOST, &host, CURLU_PUNYCODE);
    }
    // libcurl 7.88 leaves its copy of the name here when the conversion fails: freed either way.
    const std::unique_ptr<char, decltype(&curl_free)> text(host, &curl_free);
    if (code != CURLUE_OK || !text) return false;
    out = text.get();
    for (char c : out) {
        if (static_cast<unsigned char>(c) > 0x7F) return false;
    }
    return !out.empty() && out.size() <= MAX_NAME_LENGTH;
}
