#include "Platform/Runtime/Log.hpp"

#include "Platform/Runtime/Sandbox.hpp"

#include <fmt/chrono.h>
#include <fmt/format.h>

#include <chrono>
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
    auto now = std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::system_clock::now());
    std::string line = fmt::format("{:%Y-%m-%dT%H:%M:%S}Z [{}] {}/{}: {}\n", now, toString(level), subsystem,
                                   category, message);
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
