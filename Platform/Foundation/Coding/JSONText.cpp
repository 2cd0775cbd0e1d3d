/*
 * Looks over raw JSON text before it is parsed and describes the first problem found, testing for
 * a NUL before nesting.
 */
#include "Platform/Foundation/Coding/JSONText.hpp"

#include "Platform/Foundation/Coding/JSONCoding.hpp"
#include "Platform/Foundation/Coding/Internals/JSONNode.hpp"

namespace Foundation {

std::optional<std::string> jsonTextProblem(std::string_view bytes) {
    // Positions count from one, so a NUL in the first byte is reported at byte 1.
    if (auto nul = bytes.find('\0'); nul != std::string_view::npos)
        return "Unexpected NUL byte at byte " + std::to_string(nul + 1) + ".";
    if (auto offset = detail::excessiveNesting(bytes, maximumJSONNestingDepth))
        return "Too many nested arrays or dictionaries (more than " + std::to_string(maximumJSONNestingDepth) +
               ") at byte " + std::to_string(*offset + 1) + ".";
    return std::nullopt;
}

} // namespace Foundation
