#include "Platform/Runtime/Log.hpp"

#include "Platform/Runtime/Sandbox.hpp"

#include <fmt/chrono.h>
#include <fmt/format.h>

#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>

namespace Runtime::Log {
namespace {

std::mutex& mutex() {
    static std::mutex m;
    return m;
}

Sink& sink() {
    static Sink s;
    return s;
}

Level stderrThreshold() {
    const char* value = std::getenv("ZAVE_LOG_LEVEL");
    if (!value) return Level::error;
    std::string_view v(value);
    for (Level l : {Level::debug, Level::info, Level::notice, Level::error, Level::fault})
        if (v == toString(l)) return l;
    return Level::error;
}

} // namespace

std::string_view toString(Level level) {
    switch (level) {
    case Level::debug: return "debug";
    case Level::info: return "info";
    case Level::notice: return "default";
    case Level::error: return "error";
    case Level::fault: return "fault";
    }
    return "default";
}

void write(Level level, std::string_view subsystem, std::string_view category, std::string_view message) {
    std::lock_guard lock(mutex());
    if (sink()) {
        sink()(Entry{level, std::string(subsystem), std::string(category), std::string(message)});
        return;
    }
    // Always UTC, whatever TZ says.
    auto now = std::chrono::system_clock::now();
    std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    std::string line = fmt::format("{:%Y-%m-%dT%H:%M:%S}.{:03d}Z [{}] {}/{}: {}\n", utc, millis, toString(level),
                                   subsystem, category, message);
    if (FILE* file = std::fopen((Sandbox::logs() / "zave.log").c_str(), "a")) {
        std::fwrite(line.data(), 1, line.size(), file);
        std::fclose(file);
    }
    if (level >= stderrThreshold()) {
        std::fwrite(line.data(), 1, line.size(), stderr);
    }
}

void setSink(Sink s) {
    std::lock_guard lock(mutex());
    sink() = std::move(s);
}

void resetSink() { setSink(nullptr); }

} // namespace Runtime::Log
