#include "Platform/Foundation/TypeName.hpp"

namespace Foundation::detail {

namespace {

// The type as the compiler spells it inside the signature: after "T = " up to
// the end of that template parameter ("; " in g++'s form, "]" in both).
std::string_view spelledType(std::string_view signature) {
    const auto start = signature.find("T = ");
    if (start == std::string_view::npos) return signature;
    auto text = signature.substr(start + 4);
    auto end = text.find("; ");
    if (end == std::string_view::npos) end = text.rfind(']');
    return end == std::string_view::npos ? text : text.substr(0, end);
}

} // namespace

std::string plainTypeName(std::string_view signature) {
    auto text = spelledType(signature);
    // Drop template arguments: everything from the first "<" of the outer name.
    // Scope separators inside the arguments do not count, so cut first.
    int depth = 0;
    std::size_t cut = text.size();
    std::size_t lastScope = std::string_view::npos;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '<' || c == '(') {
            if (c == '<' && depth == 0) {
                cut = i;
                break;
            }
            ++depth;
        } else if (c == '>' || c == ')') {
            --depth;
        } else if (depth == 0 && c == ':' && i + 1 < text.size() && text[i + 1] == ':') {
            lastScope = i + 1;
            ++i;
        }
    }
    auto name = text.substr(0, cut);
    if (lastScope != std::string_view::npos && lastScope < cut) name = text.substr(lastScope + 1, cut - lastScope - 1);
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    return std::string(name);
}

} // namespace Foundation::detail
