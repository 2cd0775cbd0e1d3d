/*
 * Renders error codes and word lists as text for reports and debug output.
 */
#include "Quivet/Sources/Shared/ErrorCode.hpp"

#include "Platform/Foundation/Values/Text.hpp"

namespace Quivet {

std::string code(const Foundation::Error& error) { return std::to_string(error.code()); }

std::string debugList(const std::vector<std::string>& texts) {
    std::string list = "[";
    for (std::size_t i = 0; i < texts.size(); ++i) {
        // The separator precedes every item but the first, so an empty list gives [].
        if (i > 0) list += ", ";
        list += Foundation::Text::debugQuoted(texts[i]);
    }
    list += "]";
    return list;
}

} // namespace Quivet
