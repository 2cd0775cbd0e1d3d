#pragma once

#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <variant>

namespace Ostrel {

// A rule that keeps the values of some keys out of the memory level.
class BlacklistElement {
public:
    // Matches exactly the whole key.
    static BlacklistElement simple(std::string key);
    // Matches a key in which the expression finds a match anywhere; nothing
    // when the expression does not compile. `icase` is an option of the
    // expression that equality does not look at.
    static std::optional<BlacklistElement> pattern(std::string expression, bool icase = false);
    // Matches every key.
    static BlacklistElement all();

    bool isSimple() const { return std::holds_alternative<Simple>(value_); }
    bool isPattern() const { return std::holds_alternative<Pattern>(value_); }
    bool isAll() const { return std::holds_alternative<All>(value_); }
    // The expression text of a pattern.
    std::optional<std::string> regExp() const;
    // The key of a simple rule.
    std::optional<std::string> sampledKey() const;

    bool matches(const std::string& key) const;

    friend bool operator==(const BlacklistElement& a, const BlacklistElement& b);

private:
    struct Simple {
        std::string key;
    };
    struct Pattern {
        std::string text;
        std::shared_ptr<const std::regex> expression;
        // For an expression of one arbitrary character, an escaped dot and
        // letters or digits (the form of the default rules), the dot and the
        // letters: a match is that text after a character other than a line
        // end, which a plain search finds faster than the expression.
        std::optional<std::string> literal;
    };
    struct All {};
    explicit BlacklistElement(std::variant<Simple, Pattern, All> value) : value_(std::move(value)) {}
    std::variant<Simple, Pattern, All> value_;
};

} // namespace Ostrel
