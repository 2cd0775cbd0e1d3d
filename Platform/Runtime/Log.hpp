#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace Runtime::Log {

// The system log: lines with time, subsystem and category, appended to
// Library/Logs/zave.log of the sandbox and, at or above the level named by
// ZAVE_LOG_LEVEL (debug, info, notice or default, error, fault; default
// "error"), to standard error. Another value is reported once, as an error
// line, and read as "error". The file is kept open; a line that would take it
// past kLogFileBytes first moves it to zave.1.log (and zave.1.log to
// zave.2.log…), keeping kKeptLogFiles earlier files.
enum class Level { debug, info, notice, error, fault };

inline constexpr std::uint64_t kLogFileBytes = 2 << 20;
inline constexpr int kKeptLogFiles = 3;

std::string_view toString(Level level);

void write(Level level, std::string_view subsystem, std::string_view category, std::string_view message);

struct Entry {
    Level level;
    std::string subsystem;
    std::string category;
    std::string message;
};

// Tests install a capturing sink; while one is installed, lines go to it only.
using Sink = std::function<void(const Entry&)>;
void setSink(Sink sink);
void resetSink();

} // namespace Runtime::Log
