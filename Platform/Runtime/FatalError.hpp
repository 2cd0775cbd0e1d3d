#pragma once

#include <string_view>

namespace Runtime {

// The one fatal path for programming errors: writes "Fatal error: <message>"
// with the source location to standard error and to the system log, then aborts.
[[noreturn]] void fatalError(std::string_view message,
                             const char* file = __builtin_FILE(),
                             int line = __builtin_LINE());

// Checks a precondition; stops through fatalError with the message when it fails.
inline void precondition(bool condition, std::string_view message,
                         const char* file = __builtin_FILE(), int line = __builtin_LINE()) {
    if (!condition) fatalError(message, file, line);
}

} // namespace Runtime
