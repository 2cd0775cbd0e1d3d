/*
 * Looks for a NUL byte first, then for too deep nesting, and describes only the first problem
 * found.
 */
#include "Platform/Foundation/JSONText.hpp"

#include "Platform/Foundation/JSONCoding.hpp"
#include "Platform/Foundation/JSONNode.hpp"

namespace Foundation {

std::optional<std::string> jsonTextProblem(std::string_view bytes) {
    // Offsets count from zero but messages from one: a NUL at offset 0 is reported as byte 1.
    if (auto nul = bytes.find('\0'); nul != std::string_view::npos)
        return "Unexpected NUL byte at byte " + std::to_string(nul + 1) + ".";
    if (auto offset = detail::excessiveNesting(bytes, maximumJSONNestingDepth))
        return "Too many nested arrays or dictionaries (more than " + std::to_string(maximumJSONNestingDepth) +
               ") at byte " + std::to_string(*offset + 1) + ".";
    return std::nullopt;
}

} // namespace Foundation
