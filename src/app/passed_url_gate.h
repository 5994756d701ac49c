#pragma once

#include <functional>

namespace vantor {

// When a URL left in PassedURL is taken. Notices (a later launch rang, our
// own command line) that arrive before the first online-timer tick wait for
// it: the windows and the collections are complete by then. The taking never
// runs inside itself: its question box runs the event loop, where the next
// notice may arrive; that one is taken after the first has finished.
// Lives on the user-interface thread.
class TPassedUrlGate {
public:
    explicit TPassedUrlGate(std::function<void()> take) : m_take(std::move(take)) {}

    // A URL may wait.
    void Notice();
    // The first online-timer tick: takes what waited, and from now on each
    // notice at once.
    void Ready();
    bool IsReady() const { return m_ready; }

private:
    void run();

    std::function<void()> m_take;
    bool m_ready = false;
    bool m_pending = false;
    bool m_running = false;
};

} // namespace vantor
