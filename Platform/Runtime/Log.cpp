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
