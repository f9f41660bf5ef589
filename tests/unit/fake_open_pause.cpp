// The fake's open pause: holds one WinHttpOpen call at its start so that a test can act on
// the session table while an HttpInit is setting up its slot.
#include <condition_variable>
#include <mutex>

#include "fake_platform.h"

namespace fake {
namespace {

enum class PauseState { Off, Armed, Paused, Released };

struct OpenPause {
    std::mutex mutex;
    std::condition_variable changed;
    PauseState state = PauseState::Off;
};

OpenPause& ThePause() {
    static OpenPause* pause = new OpenPause;  // never destroyed, as the rest of the fake
    return *pause;
}

}  // namespace

void PauseNextOpen() {
    OpenPause& pause = ThePause();
    std::lock_guard<std::mutex> lock(pause.mutex);
    pause.state = PauseState::Armed;
}

void WaitUntilOpenPaused() {
    OpenPause& pause = ThePause();
    std::unique_lock<std::mutex> lock(pause.mutex);
    pause.changed.wait(lock, [&] { return pause.state == PauseState::Paused; });
}

void ResumeOpen() {
    OpenPause& pause = ThePause();
    {
        std::lock_guard<std::mutex> lock(pause.mutex);
        if (pause.state == PauseState::Armed) {
            pause.state = PauseState::Off;  // nothing stopped: disarm
            return;
        }
        if (pause.state != PauseState::Paused) return;
        pause.state = PauseState::Released;
    }
    pause.changed.notify_all();
}

namespace detail {

void StopIfOpenPauseArmed() {
    OpenPause& pause = ThePause();
    std::unique_lock<std::mutex> lock(pause.mutex);
    if (pause.state != PauseState::Armed) return;
    pause.state = PauseState::Paused;
    pause.changed.notify_all();
    pause.changed.wait(lock, [&] { return pause.state == PauseState::Released; });
    pause.state = PauseState::Off;
}

}  // namespace detail
}  // namespace fake
