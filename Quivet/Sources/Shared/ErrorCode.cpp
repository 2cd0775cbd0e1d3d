#include "Quivet/Sources/Shared/ErrorCode.hpp"

namespace Quivet {

std::string code(const Foundation::Error& error) { return std::to_string(error.code()); }

std::string debugQuoted(std::string_view text) {
    std::string quoted;
    quoted.reserve(text.size() + 2);
    quoted.push_back('"');
    for (char c : text) {
        switch (c) {
        case '\\': quoted += "\\\\"; break;
        case '"': quoted += "\\\""; break;
        case '\n': quoted += "\\n"; break;
        case '\r': quoted += "\\r"; break;
        case '\t': quoted += "\\t"; break;
        case '\0': quoted += "\\0"; break;
        default: quoted.push_back(c);
        }
    }
    quoted.push_back('"');
    return quoted;
}

std::string debugList(const std::vector<std::string>& texts) {
    std::string list = "[";
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i > 0) list += ", ";
        list += debugQuoted(texts[i]);
    }
    list += "]";
    return list;
}

} // namespace Quivet
