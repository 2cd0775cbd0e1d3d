#include "Platform/Runtime/Log.hpp"

#include "Platform/Runtime/Sandbox.hpp"
#include "Platform/Runtime/Settings.hpp"

#include <fmt/chrono.h>
#include <fmt/format.h>

#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

struct Threshold {
    Level level = Level::error;
    std::optional<std::string> wrongValue;
};

Threshold stderrThreshold() {
    const auto value = Settings::environment().logLevel;
    if (!value) return {};
    std::string_view v(*value);
    if (v == "notice") return {Level::notice, std::nullopt};
    for (Level l : {Level::debug, Level::info, Level::notice, Level::error, Level::fault})
        if (v == toString(l)) return {l, std::nullopt};
    return {Level::error, std::string(v)};
}

// The last wrong ZAVE_LOG_LEVEL reported, so that each one is reported once.
std::optional<std::string>& reportedLevelSetting() {
    static std::optional<std::string> value;
    return value;
}

void emit(const Entry& entry, Level threshold) {
    if (sink()) {
        sink()(entry);
        return;
    }
    // Always UTC, whatever TZ says.
    auto now = std::chrono::system_clock::now();
    std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    std::string line = fmt::format("{:%Y-%m-%dT%H:%M:%S}.{:03d}Z [{}] {}/{}: {}\n", utc, millis, toString(entry.level),
                                   entry.subsystem, entry.category, entry.message);
    // The log is the user's alone (0600), whatever the umask.
    const int fd = ::open((Sandbox::logs() / "zave.log").c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) {
        struct stat st;
        if (::fstat(fd, &st) == 0 && (st.st_mode & 0777) != 0600) (void)::fchmod(fd, 0600);
        std::size_t done = 0;
        while (done < line.size()) {
            const ssize_t n = ::write(fd, line.data() + done, line.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        ::close(fd);
    }
    if (entry.level >= threshold) {
        std::fwrite(line.data(), 1, line.size(), stderr);
    }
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
    // The level is settled first; a wrong setting is then reported once, as a line of its own.
    const Threshold threshold = stderrThreshold();
    if (threshold.wrongValue && reportedLevelSetting() != threshold.wrongValue) {
        reportedLevelSetting() = threshold.wrongValue;
        emit(Entry{Level::error, "Zave", "Log",
                   "ZAVE_LOG_LEVEL is \"" + *threshold.wrongValue +
                       "\", which is none of debug, info, notice, default, error, fault; error is used"},
             threshold.level);
    }
    emit(Entry{level, std::string(subsystem), std::string(category), std::string(message)}, threshold.level);
}

void setSink(Sink s) {
    std::lock_guard lock(mutex());
    sink() = std::move(s);
}

void resetSink() { setSink(nullptr); }

} // namespace Runtime::Log
