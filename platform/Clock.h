// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Local date and time, and a millisecond counter, through one replaceable
// clock: the program reads the time only here, so tests can set it.

#include <cstdint>

namespace orvalin::platform {

struct LocalDateTime {
    int year = 0;      // e.g. 2026
    int month = 0;     // 1..12
    int day = 0;       // 1..31
    int hour = 0;      // 0..23
    int minute = 0;    // 0..59
    int second = 0;    // 0..59
    int dayOfWeek = 0; // 0 = Sunday
    bool operator==(const LocalDateTime&) const = default;
};

class Clock {
public:
    virtual ~Clock() = default;
    virtual LocalDateTime now() const = 0;
    // Milliseconds from an arbitrary start; never goes back.
    virtual int64_t tickMs() const = 0;
};

// The clock in force: the system's unless a test installed another.
const Clock& currentClock();

// Installs c as the clock in force for as long as the object lives.
class ScopedClock {
public:
    explicit ScopedClock(const Clock& c);
    ~ScopedClock();
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;

private:
    const Clock* previous_;
};

// A clock that says what it is told; advance() moves both time and ticks.
class FixedClock : public Clock {
public:
    explicit FixedClock(LocalDateTime t = {2026, 1, 1, 0, 0, 0, 4}) : time_(t) {}
    LocalDateTime now() const override { return time_; }
    int64_t tickMs() const override { return ticks_; }
    void set(LocalDateTime t) { time_ = t; }
    void advanceMs(int64_t ms) { ticks_ += ms; }

private:
    LocalDateTime time_;
    int64_t ticks_ = 0;
};

// The local date and time of a moment in seconds since 1970 (a file's
// modification time, say); all zero when it cannot be expressed.
LocalDateTime localTimeOf(int64_t secondsSinceEpoch);

}  // namespace orvalin::platform
