#include "Platform/Runtime/Log.hpp"

#include "Platform/Runtime/Sandbox.hpp"
#include "Platform/Runtime/Settings.hpp"

#include <fmt/chrono.h>
#include <fmt/format.h>

#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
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

// The log file, kept open from one line to the next (under mutex()).
struct LogFile {
    std::filesystem::path path;
    int fd = -1;
    std::uint64_t size = 0;

    void close() {
        if (fd >= 0) ::close(fd);
        fd = -1;
        size = 0;
    }

    // Opens `path` for appending; the log is the user's alone (0600),
    // whatever the umask.
    void open(const std::filesystem::path& to) {
        close();
        path = to;
        fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
        struct stat st;
        if (fd >= 0 && ::fstat(fd, &st) == 0) {
            if ((st.st_mode & 0777) != 0600) (void)::fchmod(fd, 0600);
            size = static_cast<std::uint64_t>(st.st_size);
        }
    }

    // zave.log becomes zave.1.log, which becomes zave.2.log…; the oldest goes.
    void rotate() {
        close();
        const auto folder = path.parent_path();
        auto numbered = [&folder](int n) { return folder / ("zave." + std::to_string(n) + ".log"); };
        std::error_code ignored;
        std::filesystem::remove(numbered(kKeptLogFiles), ignored);
        for (int n = kKeptLogFiles - 1; n >= 1; --n) std::filesystem::rename(numbered(n), numbered(n + 1), ignored);
        std::filesystem::rename(path, numbered(1), ignored);
        open(path);
    }
};

LogFile& logFile() {
    static LogFile file;
    return file;
}

void appendToFile(const std::string& line) {
    auto& file = logFile();
    const auto path = Sandbox::logs() / "zave.log";
    struct stat st;
    // Another sandbox, or the file was removed (a cleaner emptied the folder).
    if (file.fd < 0 || path != file.path || ::fstat(file.fd, &st) != 0 || st.st_nlink == 0) file.open(path);
    if (file.fd >= 0 && file.size > 0 && file.size + line.size() > kLogFileBytes) file.rotate();
    if (file.fd < 0) return;
    std::size_t done = 0;
    while (done < line.size()) {
        const ssize_t n = ::write(file.fd, line.data() + done, line.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    file.size += done;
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
    appendToFile(line);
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
    // Read before the lock: a wrong setting is logged by the read, once, as a
    // line of its own before this one.
    const Level threshold = Settings::environment().logLevel;
    std::lock_guard lock(mutex());
    // The file's folder reads the settings again, which then log nothing.
    const Settings::QuietScope quiet;
    emit(Entry{level, std::string(subsystem), std::string(category), std::string(message)}, threshold);
}

void setSink(Sink s) {
    std::lock_guard lock(mutex());
    sink() = std::move(s);
}

void resetSink() { setSink(nullptr); }

} // namespace Runtime::Log
