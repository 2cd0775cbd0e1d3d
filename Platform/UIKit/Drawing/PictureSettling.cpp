/*
 * Polls a replaceable check until it holds or time runs out. The mutex guards only the stored
 * function: wait copies it and runs the copy unlocked, so a slow check does not block setCheck,
 * and a wait under way keeps the check it started with.
 */
#include "Platform/UIKit/Drawing/PictureSettling.hpp"

#include <chrono>
#include <mutex>
#include <thread>

namespace UIKit::PictureSettling {

namespace {
std::mutex mutex;
std::function<bool()>& check() {
    static std::function<bool()> settled;
    return settled;
}
} // namespace

void setCheck(std::function<bool()> settled) {
    std::lock_guard guard(mutex);
    check() = std::move(settled);
}

bool wait(double seconds) {
    std::function<bool()> settled;
    {
        std::lock_guard guard(mutex);
        settled = check();
    }
    // With no check set there is nothing to wait for.
    if (!settled) return true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // The check comes before the clock, so zero seconds still tests once.
    while (!settled()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

} // namespace UIKit::PictureSettling
