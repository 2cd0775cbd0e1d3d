/*
 * Implements the event model: building an event, checking its category words, and turning it into
 * text and JSON. The constructor passes its words through invalidCategories and logs the message
 * made from the offenders, but the event is built either way. The severity texts serve both the
 * debug description and the JSON form, so toString and severityFromString must stay exact
 * inverses.
 */
#include "Quivet/Sources/Models/DebugEvent.hpp"

#include "Platform/Foundation/Values/Text.hpp"
#include "Quivet/Sources/Shared/ErrorCode.hpp"
#include "Quivet/Sources/Shared/QuivetLog.hpp"

#include <array>

namespace Quivet {
namespace {

constexpr std::array<std::string_view, 4> forbiddenCharacters = {"/", "\n", "*", "%"};

// Compares whole grapheme clusters, not bytes. In "a\r\nb" the byte search finds the line feed,
// but CR LF forms one cluster that differs from "\n", so the word is accepted; "a/b" is rejected.
bool isInvalid(const std::string& word) {
    // Only a word holding one of the bytes can hold one of the characters.
    if (word.find_first_of("/\n*%") == std::string::npos) return false;
    for (const auto& character : Foundation::Text::graphemeClusters(word)) {
        for (auto forbidden : forbiddenCharacters)
            if (character == forbidden) return true;
    }
    return false;
}

std::string optionalText(const std::optional<std::string>& text) {
    return text ? Foundation::Text::debugQuoted(*text) : std::string("nil");
}

} // namespace

Info evaluate(const InfoProviders& providers) {
    Info info;
    // An empty function would throw if called, so its key is kept with a JSON null instead.
    for (const auto& [key, provider] : providers) info.insert_or_assign(key, provider ? provider() : Mornel::JSONValue::null());
    return info;
}

std::string_view toString(DebugEvent::Severity severity) {
    switch (severity) {
    case DebugEvent::Severity::critical: return "critical";
    case DebugEvent::Severity::error: return "error";
    case DebugEvent::Severity::warning: return "warning";
    case DebugEvent::Severity::info: return "info";
    }
    // Reached only if the value is none of the four enumerators, for instance after a cast.
    return "info";
}

std::optional<DebugEvent::Severity> severityFromString(std::string_view rawValue) {
    // Searching through toString keeps the texts in one place; a new severity must also be added
    // to this list. "error" matches, "Error" gives nothing.
    for (auto severity : {DebugEvent::Severity::critical, DebugEvent::Severity::error, DebugEvent::Severity::warning,
                          DebugEvent::Severity::info})
        if (toString(severity) == rawValue) return severity;
    return std::nullopt;
}

std::vector<std::string> invalidCategories(const std::vector<std::string>& categories) {
    std::vector<std::string> invalid;
    for (const auto& word : categories)
        if (isInvalid(word)) invalid.push_back(word);
    return invalid;
}

std::string invalidCategoriesMessage(const std::vector<std::string>& invalid) {
    std::vector<std::string> forbidden(forbiddenCharacters.begin(), forbiddenCharacters.end());
    return "The following categories contain invalid characters (" + debugList(forbidden) + "): " + debugList(invalid);
}

DebugEvent::DebugEvent(Severity severity, std::vector<std::string> categories, std::optional<std::string> description,
                       std::optional<std::string> errorCode, Info info)
    : severity(severity),
      categories(std::move(categories)),
      description(std::move(description)),
      errorCode(std::move(errorCode)),
      info(std::move(info)) {
    // The this-> is needed: the plain name means the parameter, which has already been moved from.
    auto invalid = invalidCategories(this->categories);
    if (!invalid.empty())
        Logging::log(LogLevel::fault, [&] { return invalidCategoriesMessage(invalid); });
}

std::string DebugEvent::debugDescription() const {
    return "DebugEvent(severity: " + std::string(toString(severity)) + ", categories: " + debugList(categories) +
           ", description: " + optionalText(description) + ", errorCode: " + optionalText(errorCode) +
           ", info: " + Mornel::JSONValue(info).description() + ")";
}

// The quoted names are the JSON keys and do not depend on the member names, so a member can be
// renamed without changing the format.
const Foundation::CodingKeys<DebugEvent>& DebugEvent::codingKeys() {
    static const Foundation::CodingKeys<DebugEvent> keys{
        {"severity", &DebugEvent::severity},
        {"categories", &DebugEvent::categories},
        {"description", &DebugEvent::description},
        {"errorCode", &DebugEvent::errorCode},
        {"info", &DebugEvent::info},
    };
    return keys;
}

} // namespace Quivet
