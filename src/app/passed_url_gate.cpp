#include "app/passed_url_gate.h"

namespace vantor {

void TPassedUrlGate::Notice()
{
    m_pending = true;
    run();
}

void TPassedUrlGate::Ready()
{
    m_ready = true;
    // The start-up broadcast: a URL written while we were starting is taken
    // even when its notice went nowhere.
    m_pending = true;
    run();
}

void TPassedUrlGate::run()
{
    if (!m_ready || m_running)
        return;
    m_running = true;
    struct Done {
        bool &running;
        ~Done() { running = false; }
    } done{m_running};
    while (m_pending) {
        m_pending = false;
        if (m_take)
            m_take();
    }
}

} // namespace vantor
