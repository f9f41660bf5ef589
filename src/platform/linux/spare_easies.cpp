#include "spare_easies.h"

#include <mutex>

namespace {

// More than a host closing and opening sessions one at a time needs, and few enough to keep
// little memory (a handle holds its receive buffer) once every session is closed.
constexpr int MAX_SPARE_EASIES = 8;

// Constant-initialised, so that it is usable whenever a session is closed, teardown included.
struct Spares {
    std::mutex mutex;  // guards the fields below; held for no libcurl call
    CURL* easies[MAX_SPARE_EASIES] = {};
    int count = 0;
    bool closed = false;  // torn down: nothing is kept any more
};

Spares g_spares;

// Cleans up the spare handles at teardown. Made by ArmSpareEasies after libcurl's global
// set-up and before the hook that closes the sessions left open, so it runs between the two.
struct Drain {
    ~Drain() {
        CURL* easies[MAX_SPARE_EASIES];
        int count = 0;
        {
            std::lock_guard<std::mutex> guard(g_spares.mutex);
            g_spares.closed = true;
            count = g_spares.count;
            for (int i = 0; i < count; ++i) easies[i] = g_spares.easies[i];
            g_spares.count = 0;
        }
        for (int i = 0; i < count; ++i) curl_easy_cleanup(easies[i]);
    }
};

}  // namespace

void ArmSpareEasies() {
    static Drain drain;
}

CURL* TakeSpareEasy() {
    std::lock_guard<std::mutex> guard(g_spares.mutex);
    if (g_spares.count == 0) return nullptr;
    return g_spares.easies[--g_spares.count];
}

void GiveSpareEasy(CURL* easy) {
    if (easy == nullptr) return;
    // Options, strings set (a copied request body among them) and per-transfer state go.
    curl_easy_reset(easy);
    {
        std::lock_guard<std::mutex> guard(g_spares.mutex);
        if (!g_spares.closed && g_spares.count < MAX_SPARE_EASIES) {
            g_spares.easies[g_spares.count++] = easy;
            return;
        }
    }
    curl_easy_cleanup(easy);
}
