/*
 * Takes ticks from the steady clock and local seconds from the wall clock plus the zone offset.
 */
#include "platform/clock.h"

#include <chrono>
#include <ctime>

uint32_t platformTickCount() {
    using namespace std::chrono;
    // Cut to 32 bits, the count wraps about every 49.7 days.
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

int64_t platformLocalSeconds() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (!localtime_r(&now, &local)) return static_cast<int64_t>(now);
    return static_cast<int64_t>(now) + local.tm_gmtoff;
}
