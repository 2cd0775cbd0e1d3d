#include "Ostrel/Sources/Core/BlacklistElement.hpp"

namespace Ostrel {

BlacklistElement BlacklistElement::simple(std::string key) { return BlacklistElement(Simple{std::move(key)}); }

std::optional<BlacklistElement> BlacklistElement::pattern(std::string expression, bool icase) {
    try {
        auto flags = std::regex::ECMAScript;
        if (icase) flags |= std::regex::icase;
        auto compiled = std::make_shared<const std::regex>(expression, flags);
        return BlacklistElement(Pattern{std::move(expression), std::move(compiled)});
    } catch (const std::regex_error&) {
        return std::nullopt;
    }
}

BlacklistElement BlacklistElement::all() { return BlacklistElement(All{}); }

std::optional<std::string> BlacklistElement::regExp() const {
    if (const auto* p = std::get_if<Pattern>(&value_)) return p->text;
    return std::nullopt;
}

std::optional<std::string> BlacklistElement::sampledKey() const {
    if (const auto* s = std::get_if<Simple>(&value_)) return s->key;
    return std::nullopt;
}

bool BlacklistElement::matches(const std::string& key) const {
    if (const auto* s = std::get_if<Simple>(&value_)) return s->key == key;
    if (const auto* p = std::get_if<Pattern>(&value_)) return std::regex_search(key, *p->expression);
    return true;
}

bool operator==(const BlacklistElement& a, const BlacklistElement& b) {
    if (a.value_.index() != b.value_.index()) return false;
    if (a.isSimple()) return a.sampledKey() == b.sampledKey();
    if (a.isPattern()) return a.regExp() == b.regExp();
    return true;
}

} // namespace Ostrel
