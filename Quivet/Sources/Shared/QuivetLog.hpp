#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace Quivet {

// The levels of the system's unified log, lowest first.
enum class LogLevel { debug, info, default_, error, fault };

std::string_view toString(LogLevel level);  // "debug", "info", "default", "error", "fault"
// The order of levels: debug < info < default < error < fault; a value outside
// the five ranks as default.
int rank(LogLevel level);

namespace Logging {

// The library forms its log lines and discards them: nothing is written
// anywhere, whatever the level. A capture can be installed (by tests) to see
// the lines that are formed; while none is installed, messages are not even
// built.
using Capture = std::function<void(LogLevel, const std::string&)>;
void setCapture(Capture capture);
void resetCapture();
bool isCapturing();

void write(LogLevel level, const std::string& message);

// Builds the message (a callable returning std::string) only when a capture
// is installed.
template <class BuildMessage>
void log(LogLevel level, BuildMessage&& buildMessage) {
    if (isCapturing()) write(level, std::forward<BuildMessage>(buildMessage)());
}

} // namespace Logging
} // namespace Quivet
