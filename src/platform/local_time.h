// The wall-clock date and time in the user's time zone, for names that
// carry a time stamp. Tests fix it with an override.
#pragma once
#include <functional>

namespace platform {

struct LocalTime {
    int year = 0;
    int month = 0;   // 1-12
    int day = 0;     // 1-31
    int hour = 0;
    int minute = 0;
    int second = 0;
    int milliseconds = 0;
};

LocalTime GetLocalTime();
// Replaces the clock (an empty function restores the real one).
void SetLocalTimeOverride(std::function<LocalTime()> now);

}  // namespace platform
