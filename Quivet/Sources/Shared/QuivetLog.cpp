/*
 * Names and ranks log levels and hands formed log lines to an optional capture callback. The
 * callback is shared state behind a mutex, while an atomic flag lets callers skip building a
 * message when nobody listens.
 */
#include "Quivet/Sources/Shared/QuivetLog.hpp"

#include <atomic>
#include <memory>
#include <mutex>

namespace Quivet {

std::string_view toString(LogLevel level) {
    switch (level) {
    case LogLevel::debug: return "debug";
    case LogLevel::info: return "info";
    case LogLevel::default_: return "default";
    case LogLevel::error: return "error";
    case LogLevel::fault: return "fault";
    }
    return "default";
}

int rank(LogLevel level) {
    switch (level) {
    case LogLevel::debug: return 0;
    case LogLevel::info: return 1;
    case LogLevel::default_: return 2;
    case LogLevel::error: return 3;
    case LogLevel::fault: return 4;
    }
    return 2;
}

namespace Logging {
namespace {

std::mutex captureMutex;
std::shared_ptr<const Capture> currentCapture;
std::atomic<bool> capturing{false};

} // namespace

void setCapture(Capture capture) {
    std::lock_guard lock(captureMutex);
    currentCapture = std::make_shared<const Capture>(std::move(capture));
    capturing = true;
}

void resetCapture() {
    std::lock_guard lock(captureMutex);
    currentCapture.reset();
    capturing = false;
}

// Relaxed order is enough because the flag is only a hint; write looks at the callback again under
// the mutex.
bool isCapturing() { return capturing.load(std::memory_order_relaxed); }

void write(LogLevel level, const std::string& message) {
    std::shared_ptr<const Capture> capture;
    {
        std::lock_guard lock(captureMutex);
        // The copy keeps the callback alive after unlocking, so it can itself log or reset the
        // capture without deadlock.
        capture = currentCapture;
    }
    if (capture && *capture) (*capture)(level, message);
}

} // namespace Logging
} // namespace Quivet
