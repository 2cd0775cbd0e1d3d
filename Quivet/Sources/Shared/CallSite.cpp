/*
 * Makes a crash call final: the held function runs first if set, and fatalError follows should it
 * return.
 */
#include "Quivet/Sources/Shared/CallSite.hpp"

#include "Platform/Runtime/FatalError.hpp"

#include <string>

namespace Quivet {

void CrashOperation::operator()(const std::string& message, std::string_view file, std::uint32_t line) const {
    if (function_) function_(message, file, line);
    // A string_view need not end in a null byte, hence the copy.
    const std::string fileText(file);
    Runtime::fatalError(message, fileText.c_str(), static_cast<int>(line));
}

} // namespace Quivet
