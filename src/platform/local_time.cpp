/*
 * Reads the system clock with gettimeofday and splits it into calendar fields of the local time
 * zone, unless an override function is set, whose result is handed out as it is.
 */
#include "platform/local_time.h"

#include <sys/time.h>

#include <ctime>
#include <utility>

namespace platform {

namespace {
std::function<LocalTime()>& TimeOverride() {
    static std::function<LocalTime()> now;
    return now;
}
}  // namespace

LocalTime GetLocalTime() {
    if (TimeOverride()) return TimeOverride()();
    struct timeval tv {};
    ::gettimeofday(&tv, nullptr);
    std::time_t seconds = tv.tv_sec;
    std::tm tm {};
    ::localtime_r(&seconds, &tm);
    LocalTime t;
    t.year = tm.tm_year + 1900;
    t.month = tm.tm_mon + 1;
    t.day = tm.tm_mday;
    t.hour = tm.tm_hour;
    t.minute = tm.tm_min;
    t.second = tm.tm_sec;
    // Whole milliseconds, rounded down: 999999 microseconds give 999, never 1000.
    t.milliseconds = static_cast<int>(tv.tv_usec / 1000);
    return t;
}

void SetLocalTimeOverride(std::function<LocalTime()> now) { TimeOverride() = std::move(now); }

}  // namespace platform
