/*
 * Builds the last message of a program that cannot go on and ends it. The public functions differ
 * only in the layout of the text and in where file and line come from; each ends in stop(), which
 * logs the text, prints it to standard error and aborts.
 */
#include "Platform/Runtime/FatalError.hpp"
#include "Platform/Runtime/FatalErrorWithLocation.hpp"

#include "Platform/Runtime/Log.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace Runtime {

namespace {
[[noreturn]] void stop(const std::string& text) {
    Log::write(Log::Level::fault, "Runtime", "fatal", text);
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
    std::abort();
}
} // namespace

void fatalError(std::string_view message, const char* file, int line) {
    std::string text = "Fatal error: ";
    text.append(message);
    text.append(": file ");
    text.append(file ? file : "?");
    text.append(", line ");
    text.append(std::to_string(line));
    stop(text);
}

// The view returned points into the characters of file, and a null file gives an empty text. The
// root must end in a slash, or the text would begin with one. "../Platform/Runtime/Log.cpp"
// becomes "Platform/Runtime/Log".
std::string_view sourceFileText(const char* file) {
    std::string_view text = file ? file : "";
    constexpr std::string_view root = ZAVE_SOURCE_ROOT;
    // Compilers name a file as the build gave it: from the root, or relative
    // to a build folder inside the repository.
    if (text.substr(0, root.size()) == root) text.remove_prefix(root.size());
    while (text.substr(0, 3) == "../" || text.substr(0, 2) == "./") text.remove_prefix(text[0] == '.' && text[1] == '/' ? 2 : 3);
    const auto slash = text.rfind('/');
    const auto dot = text.rfind('.');
    // Only a dot after the last slash starts an extension; in "App/v1.2/Main" the dot belongs to a
    // folder and nothing is cut.
    if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash)) text = text.substr(0, dot);
    return text;
}

void fatalErrorWithLocation(std::string_view message, std::string_view file, int line) {
    std::string text = "Fatal error: ";
    text.append(message);
    text.append(". File: ");
    text.append(file);
    text.append(". Line: ");
    text.append(std::to_string(line));
    stop(text);
}

void fatalErrorWithLocation(std::string_view message, SourceLocation where) {
    fatalErrorWithLocation(message, sourceFileText(where.file_name()), static_cast<int>(where.line()));
}

void fatalErrorWithLocation(std::string_view message, std::string_view file, SourceLocation where) {
    fatalErrorWithLocation(message, file, static_cast<int>(where.line()));
}

} // namespace Runtime
