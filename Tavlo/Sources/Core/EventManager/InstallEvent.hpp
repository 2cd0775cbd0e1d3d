/*
 * Describes an install or update and the record made from it. The install manager fills an
 * InstallPayload, which passes through the event manager's trackInstallEvent; InstallEvent then
 * joins it with the user and storefront.
 */
#pragma once

#include "Hestora/Sources/Helpers/HestoraId.hpp"
#include "Tavlo/Sources/Core/EventManager/StoredEvent.hpp"
#include "Tavlo/Sources/Core/Helpers/Storefront.hpp"
#include "Platform/Foundation/Values/UUID.hpp"

#include <optional>
#include <string>

namespace Tavlo::Tavlo {

// A first launch after an install or an update.
struct InstallPayload {
    bool installedBeforeTavlo = false;
    Hestora::Hestora::Id::CreationType keychainStatus = Hestora::Hestora::Id::CreationType::notApplicable;
    Hestora::Hestora::Id::CreationType userdefaultStatus = Hestora::Hestora::Id::CreationType::notApplicable;
    // Empty when no earlier version was found, which tells a first install from an update.
    std::optional<std::string> oldBundleVersion;
    std::optional<std::string> oldAppVersion;
    std::string newAppVersion;
    std::optional<double> documentDirectoryCreationTimestamp;
    // Becomes the event's id as text, so it stays outside data().
    Foundation::UUID id;
    double timestamp = 0;

    JSONDictionary data() const;
    friend bool operator==(const InstallPayload&, const InstallPayload&) = default;
};

struct InstallEvent {
    std::string id;
    double timestamp = 0;
    // Not set by the constructor, so a new event starts without it.
    std::optional<double> requestTimestamp;
    User user;
    JSONDictionary data;

    InstallEvent(const InstallPayload& payload, User user, const std::optional<Storefront>& storefront);
};

} // namespace Tavlo::Tavlo
