/*
 * Turns an install payload into the event record, with the payload's facts and the storefront
 * merged into one flat dictionary. The constructor takes the id and timestamp from the payload,
 * fills the data through InstallPayload::data and then adds the storefront members.
 */
#include "Tavlo/Sources/Core/EventManager/InstallEvent.hpp"

#include "Tavlo/Sources/Core/EventManager/SessionEvent.hpp"

namespace Tavlo::Tavlo {

JSONDictionary InstallPayload::data() const {
    using Mornel::JSONValue;
    JSONDictionary members{
        {"installed_before_tavlo", JSONValue(installedBeforeTavlo)},
        {"keychain_id_status", JSONValue(std::string(Hestora::Hestora::toString(keychainStatus)))},
        {"userdefault_id_status", JSONValue(std::string(Hestora::Hestora::toString(userdefaultStatus)))},
        {"new_app_version", JSONValue(newAppVersion)},
        {"document_directory_creation_timestamp",
         documentDirectoryCreationTimestamp ? JSONValue(*documentDirectoryCreationTimestamp) : JSONValue()},
    };
    // Unknown old versions leave their keys out altogether, whereas an unknown directory timestamp
    // above is written as null.
    if (oldBundleVersion) members.emplace("old_bundle_version", JSONValue(*oldBundleVersion));
    if (oldAppVersion) members.emplace("old_app_version", JSONValue(*oldAppVersion));
    return members;
}

InstallEvent::InstallEvent(const InstallPayload& payload, User user, const std::optional<Storefront>& storefront)
    : id(payload.id.uuidString()), timestamp(payload.timestamp), user(std::move(user)), data(payload.data()) {
    // The payload's members sit beside the storefront's.
    JSONDictionary withStorefront;
    addStorefront(withStorefront, storefront);
    // emplace keeps an existing key, so on a clash the payload's member would win; SessionEvent
    // does the reverse.
    for (auto& [key, value] : withStorefront) data.emplace(key, std::move(value));
}

} // namespace Tavlo::Tavlo
