#include "Platform/Runtime/FatalError.hpp"

#include "Platform/Runtime/Log.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace Runtime {

void fatalError(std::string_view message, const char* file, int line) {
    std::string text = "Fatal error: ";
    text.append(message);
    text.append(": file ");
    text.append(file ? file : "?");
    text.append(", line ");
    text.append(std::to_string(line));
    Log::write(Log::Level::fault, "Runtime", "fatal", text);
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
    std::abort();
}

} // namespace Runtime
