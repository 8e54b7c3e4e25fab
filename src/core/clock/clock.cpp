/*
 * Reads the steady clock in milliseconds and puts the calling thread to sleep.
 */
#include "core/clock/clock.h"

#include <chrono>
#include <thread>

namespace zendril {

uint32_t SystemTickCount() {
    using namespace std::chrono;
    // Keeps the low 32 bits: 4,294,967,297 ms reads as 1.
    return static_cast<uint32_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

uint32_t SystemClock::NowMs() {
    return SystemTickCount();
}

void SystemClock::Sleep(uint32_t ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace zendril
