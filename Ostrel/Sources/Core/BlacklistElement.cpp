/*
 * Decides whether a key falls under a rule: one exact key, a regular expression, or everything.
 * The rule is a variant, and matching and equality both branch on which alternative it holds.
 * Expressions are compiled once, when the rule is made, and those of a simple extension form are
 * matched by plain text search instead.
 */
#include "Ostrel/Sources/Core/BlacklistElement.hpp"

#include <algorithm>
#include <cctype>

namespace Ostrel {

namespace {

// The text ".ext" of an expression ".\.ext" of plain letters or digits.
std::optional<std::string> plainExtension(const std::string& expression, bool icase) {
    // Case-insensitive rules are refused because the plain search is case-sensitive. At least four
    // characters are needed: the three of the prefix and one more.
    if (icase || expression.size() < 4 || expression.compare(0, 3, ".\\.") != 0) return std::nullopt;
    if (!std::all_of(expression.begin() + 3, expression.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }))
        return std::nullopt;
    // Drops the leading dot and the backslash: ".\.mp4" becomes ".mp4".
    return expression.substr(2);
}

bool findsAfterACharacter(const std::string& key, const std::string& literal) {
    // Starts at 1 because the expression needs a character before the dot: "a.mp4" matches at 1,
    // ".mp4" alone does not.
    for (auto at = key.find(literal, 1); at != std::string::npos; at = key.find(literal, at + 1))
        if (key[at - 1] != '\n' && key[at - 1] != '\r') return true;
    return false;
}

} // namespace

BlacklistElement BlacklistElement::simple(std::string key) { return BlacklistElement(Simple{std::move(key)}); }

std::optional<BlacklistElement> BlacklistElement::pattern(std::string expression, bool icase) {
    try {
        auto flags = std::regex::ECMAScript;
        if (icase) flags |= std::regex::icase;
        auto compiled = std::make_shared<const std::regex>(expression, flags);
        // Worked out before the text is moved into the pattern.
        auto literal = plainExtension(expression, icase);
        return BlacklistElement(Pattern{std::move(expression), std::move(compiled), std::move(literal)});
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
    if (const auto* p = std::get_if<Pattern>(&value_))
        return p->literal ? findsAfterACharacter(key, *p->literal) : std::regex_search(key, *p->expression);
    return true;
}

bool operator==(const BlacklistElement& a, const BlacklistElement& b) {
    // Rules of different kinds are never equal, so below it is enough to ask what one side is.
    if (a.value_.index() != b.value_.index()) return false;
    if (a.isSimple()) return a.sampledKey() == b.sampledKey();
    if (a.isPattern()) return a.regExp() == b.regExp();
    return true;
}

} // namespace Ostrel
