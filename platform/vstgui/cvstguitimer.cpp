// The toolkit's timer on the platform's per-thread timers.
#include "cvstguitimer.h"

namespace VSTGUI {

const char* const CVSTGUITimer::kMsgTimer = "timer fired";

CVSTGUITimer::CVSTGUITimer(CBaseObject* target, unsigned int fireTimeMs, bool doStart)
    : target(target), fireTime(fireTimeMs) {
    if (doStart)
        start();
}

CVSTGUITimer::~CVSTGUITimer() { stop(); }

bool CVSTGUITimer::start() {
    if (timer)
        return false;
    running = true;
    timer = platform::startTimer(fireTime, [this] { fire(); });
    return true;
}

bool CVSTGUITimer::stop() {
    const bool wasRunning = running;
    running = false;
    timer.reset();
    return wasRunning;
}

bool CVSTGUITimer::setFireTime(unsigned int newFireTimeMs) {
    // An unchanged period does nothing, unless the last start ran out of memory.
    if (newFireTimeMs == fireTime && (timer || !running))
        return false;
    const bool restart = running;
    stop();
    fireTime = newFireTimeMs;
    if (restart)
        start();
    return true;
}

void CVSTGUITimer::fire() {
    if (target)
        target->notify(this, kMsgTimer);
}

}  // namespace VSTGUI
