/*
 * Passes the caller's message and source position unchanged to the runtime's fatal error routine.
 */
#include "Platform/Placeholder/Placeholder.hpp"

#include "Platform/Runtime/FatalError.hpp"

namespace Placeholder {

void fail(const std::string& message, const char* file, int line) {
    Runtime::fatalError(message, file, line);
}

} // namespace Placeholder
