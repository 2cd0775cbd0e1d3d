/*
 * Holds the texts of the creation types, the lookup of built-in identifiers and the making of
 * library errors. Lookups combine stored records with fetchers that run at each call, and a
 * fetcher that is empty or gives no value counts as an absent identifier.
 */
#include "Hestora/Sources/Helpers/HestoraId.hpp"

#include "Platform/Runtime/FatalError.hpp"
#include "Platform/Runtime/RawTextTable.hpp"

#include <array>
#include <utility>

namespace Hestora::Hestora {
namespace {

// Both directions read this one table, so a text changed here changes what is written and what is
// recognized.
constexpr std::array<std::pair<Id::CreationType, std::string_view>, 3> creationTexts{{
    {Id::CreationType::notApplicable, "not_applicable"},
    {Id::CreationType::justGenerated, "just_generated"},
    {Id::CreationType::readFromFile, "read_from_file"},
}};

} // namespace

std::string_view toString(Id::CreationType creation) {
    return Runtime::toRawText(creationTexts, creation);
}

std::optional<Id::CreationType> creationTypeFromString(std::string_view text) {
    return Runtime::fromRawText(creationTexts, text);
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
        // Only a fetcher that gave a value has put its name in the map, so a cached name whose
        // fetcher gave none does not stop the program.
        if (all.count(name)) Runtime::fatalError("cached and non cached id cannot overlap");
        all.emplace(name, record);
    }
    return all;
}

Foundation::Error makeError(Error error, std::string description) {
    // Indexed by the enum's value, so the order must follow Error: failedToWriteId is 2 and picks
    // the third name.
    static constexpr const char* names[] = {"idFetcherAlreadyAdded", "failedToRetrieveId", "failedToWriteId"};
    const auto index = static_cast<long>(error);
    if (description.empty()) description = names[index];
    return Foundation::Error::typed(error, errorDomain, index, std::move(description));
}

} // namespace Hestora::Hestora
