#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace Runtime::Log {

// The system log: lines with time, subsystem and category, appended to
// Library/Logs/zave.log of the sandbox and, at or above the level named by
// ZAVE_LOG_LEVEL (debug, info, notice or default, error, fault; default
// "error"), to standard error. Another value is reported once, as an error
// line, and read as "error".
enum class Level { debug, info, notice, error, fault };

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
