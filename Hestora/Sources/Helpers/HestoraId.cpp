#include "Hestora/Sources/Helpers/HestoraId.hpp"

#include "Platform/Runtime/FatalError.hpp"

#include <array>
#include <cstdio>
#include <utility>

namespace Hestora::Hestora {
namespace {

constexpr std::array<std::pair<Id::CreationType, std::string_view>, 3> creationTexts{{
    {Id::CreationType::notApplicable, "not_applicable"},
    {Id::CreationType::justGenerated, "just_generated"},
    {Id::CreationType::readFromFile, "read_from_file"},
}};

} // namespace

std::string_view toString(Id::CreationType creation) {
    for (const auto& [value, text] : creationTexts)
        if (value == creation) return text;
    return "not_applicable";
}

std::optional<Id::CreationType> creationTypeFromString(std::string_view text) {
    for (const auto& [value, raw] : creationTexts)
        if (raw == text) return value;
    return std::nullopt;
}

std::optional<Id> InternalIDs::id(const std::string& name) const {
    if (auto it = cachedIDs.find(name); it != cachedIDs.end()) return it->second;
    if (auto it = notCachedIDs.find(name); it != notCachedIDs.end() && it->second)
        if (auto value = it->second()) return Id{Id::CreationType::notApplicable, name, *value, name};
    return std::nullopt;
}

std::map<std::string, Id> InternalIDs::allIds() const {
    std::map<std::string, Id> all;
    for (const auto& [name, fetch] : notCachedIDs)
        if (fetch)
            if (auto value = fetch()) all.emplace(name, Id{Id::CreationType::notApplicable, name, *value, name});
    for (const auto& [name, record] : cachedIDs) {
        if (all.count(name)) Runtime::fatalError("cached and non cached id cannot overlap");
        all.emplace(name, record);
    }
    return all;
}

Foundation::Error makeError(Error error, std::string description) {
    static constexpr const char* names[] = {"idFetcherAlreadyAdded", "failedToRetrieveId", "failedToWriteId"};
    const auto index = static_cast<long>(error);
    if (description.empty()) description = names[index];
    return Foundation::Error::typed(error, errorDomain, index, std::move(description));
}

std::string debugQuoted(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\0': out += "\\0"; break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char buffer[12];
                std::snprintf(buffer, sizeof buffer, "\\u{%x}", static_cast<unsigned>(c));
                out += buffer;
            } else {
                out.push_back(c);
            }
        }
    }
    out.push_back('"');
    return out;
}

} // namespace Hestora::Hestora
