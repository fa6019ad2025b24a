// A periodic timer that sends its target the message kMsgTimer on the thread that started it.
#pragma once

#include <memory>

#include "backend.h"
#include "cbaseobject.h"

namespace VSTGUI {

// UI thread (the thread whose run loop carries it); released with its last reference, which
// stops it.
class CVSTGUITimer : public CBaseObject {
public:
    // Compared by address: a copy of the same text is another message.
    static const char* const kMsgTimer;

    CVSTGUITimer(CBaseObject* target, unsigned int fireTimeMs, bool doStart = false);
    ~CVSTGUITimer() override;

    // The first tick comes one period after the start, on the calling thread.
    bool start();
    bool stop();
    // An unchanged period does nothing; otherwise stops, stores the period and starts a running
    // timer again on the calling thread. Throws std::bad_alloc when the platform timer cannot be
    // made; the timer then counts as running and the next call tries again.
    bool setFireTime(unsigned int newFireTimeMs);
    unsigned int getFireTime() const { return fireTime; }
    bool isRunning() const { return running; }

private:
    void fire();

    CBaseObject* target;
    unsigned int fireTime;
    // Set by start() before the platform timer exists, so a start that failed on memory is
    // tried again by the next change of period.
    bool running = false;
    std::unique_ptr<platform::PlatformTimer> timer;
};

}  // namespace VSTGUI
