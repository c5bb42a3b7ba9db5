// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Clock.h"

#include <atomic>
#include <chrono>
#include <ctime>

namespace orvalin::platform {

namespace {

// Supplies the time through g_clock, which starts at the system clock and is swapped by
// ScopedClock. Dates come from the wall clock and ticks from the steady one, so setting the system
// time does not disturb intervals.
class SystemClock : public Clock {
public:
    LocalDateTime now() const override { return localTimeOf(std::time(nullptr)); }
    int64_t tickMs() const override {
        using namespace std::chrono;
        return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    }
};

const SystemClock g_system;
std::atomic<const Clock*> g_clock{&g_system};

}  // namespace

LocalDateTime localTimeOf(int64_t secondsSinceEpoch) {
    const std::time_t t = static_cast<std::time_t>(secondsSinceEpoch);
    std::tm tm {};
    if (!::localtime_r(&t, &tm))
        return {};
    // tm_year counts from 1900 and tm_mon from 0.
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, tm.tm_wday};
}

const Clock& currentClock() { return *g_clock.load(); }

// Nested objects must end in reverse order, and c must outlive this one.
ScopedClock::ScopedClock(const Clock& c) : previous_(g_clock.exchange(&c)) {}
ScopedClock::~ScopedClock() { g_clock.store(previous_); }

}  // namespace orvalin::platform
