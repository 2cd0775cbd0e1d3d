#pragma once

#include <string_view>
#if __has_include(<source_location>)
#include <source_location>
#endif

namespace Runtime {

// The caller's place in the source. g++ gives the standard type; clang 14 with
// libstdc++ 12 has none, so the same shape is built on the compiler's builtins.
#if defined(__cpp_lib_source_location)
using SourceLocation = std::source_location;
#else
struct SourceLocation {
    static constexpr SourceLocation current(const char* file = __builtin_FILE(), unsigned line = __builtin_LINE()) noexcept {
        SourceLocation where;
        where.file_ = file;
        where.line_ = line;
        return where;
    }
    constexpr const char* file_name() const noexcept { return file_; }
    constexpr unsigned line() const noexcept { return line_; }

private:
    const char* file_ = "";
    unsigned line_ = 0;
};
#endif

// The source file as the app's messages name it: the path from the repository's
// root without its extension ("App/Logic/Downloads/DownloadLogic").
std::string_view sourceFileText(const char* file);

// Stops the program with `message + ". File: " + file + ". Line: " + line`.
// By default the file and line are the caller's own.
[[noreturn]] void fatalErrorWithLocation(std::string_view message,
                                         SourceLocation where = SourceLocation::current());
// The same with the file named by the caller (a fixed text the message keeps
// wherever the code moves) and the caller's line.
[[noreturn]] void fatalErrorWithLocation(std::string_view message, std::string_view file,
                                         SourceLocation where = SourceLocation::current());
// The same with a fixed file and line.
[[noreturn]] void fatalErrorWithLocation(std::string_view message, std::string_view file, int line);

} // namespace Runtime
