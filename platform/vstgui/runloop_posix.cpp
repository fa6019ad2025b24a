// Timers of the posix run loop: each belongs to the thread that started it and fires from that
// thread's fireDueTimers, which the host's editor-idle calls drive.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "backend.h"

namespace VSTGUI::platform {

namespace {

std::atomic<std::uint64_t (*)()> testClock{nullptr};

struct TimerEntry {
    std::thread::id owner;
    unsigned period;
    std::uint64_t due;
    std::function<void()> onFire;
    bool alive = true;  // under registryLock
};

// All threads' timers; a timer may be destroyed on another thread than its own.
std::mutex registryLock;
std::vector<std::shared_ptr<TimerEntry>>& registry() {
    static std::vector<std::shared_ptr<TimerEntry>> entries;
    return entries;
}

class PosixTimer final : public PlatformTimer {
public:
    explicit PosixTimer(std::shared_ptr<TimerEntry> entry) : entry(std::move(entry)) {}
    ~PosixTimer() override {
        std::lock_guard lock(registryLock);
        entry->alive = false;
        auto& entries = registry();
        entries.erase(std::remove(entries.begin(), entries.end(), entry), entries.end());
    }

private:
    std::shared_ptr<TimerEntry> entry;
};

}  // namespace

void setTestClock(std::uint64_t (*clock)()) { testClock.store(clock); }

std::uint64_t steadyMilliseconds() {
    if (auto clock = testClock.load())
        return clock();
    using namespace std::chrono;
    return static_cast<std::uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

std::unique_ptr<PlatformTimer> startTimer(unsigned periodMs, std::function<void()> onFire) {
    auto entry = std::make_shared<TimerEntry>();
    entry->owner = std::this_thread::get_id();
    entry->period = std::max(periodMs, 1u);
    entry->due = steadyMilliseconds() + entry->period;
    entry->onFire = std::move(onFire);
    auto timer = std::make_unique<PosixTimer>(entry);
    std::lock_guard lock(registryLock);
    registry().push_back(entry);
    return timer;
}

void fireDueTimers() {
    const std::uint64_t now = steadyMilliseconds();
    const auto self = std::this_thread::get_id();
    std::vector<std::shared_ptr<TimerEntry>> due;
    {
        std::lock_guard lock(registryLock);
        for (const auto& entry : registry()) {
            if (entry->owner != self || entry->due > now)
                continue;
            // One tick per pass however late the pass is; the next comes a period later.
            entry->due += entry->period;
            if (entry->due <= now)
                entry->due = now + entry->period;
            due.push_back(entry);
        }
    }
    for (const auto& entry : due) {
        {
            std::lock_guard lock(registryLock);
            if (!entry->alive)
                continue;
        }
        entry->onFire();
    }
}

}  // namespace VSTGUI::platform
