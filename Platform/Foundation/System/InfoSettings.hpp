#pragma once

#include "Platform/Foundation/Coding/PropertyList.hpp"
#include "Platform/Foundation/Values/URL.hpp"
#include "Platform/Runtime/Settings.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The keys of the bundle's information (Info.json) that the layers read, each
// read and checked here. A value that is none of those allowed is refused with
// an error naming the key and the value, and what is used instead.
namespace Foundation::InfoSettings {

// The text under `key`; none when the key is absent or holds no text.
std::optional<std::string> text(const PropertyListDictionary& info, std::string_view key);

// The https address with a host under `key`; none when the key is absent.
// Another value is logged (`<key> in Info.json is "<value>", which is none of
// the https URLs; <used>`) and gives none.
std::optional<URL> httpsURL(const PropertyListDictionary& info, std::string_view key, std::string_view used);

// What the simulated system answers: the environment's setting, which wins,
// else the key of the bundle's information, else the default.
struct System {
    // ZAVE_TRACKING_AUTHORIZATION, ZaveTrackingAuthorization
    Runtime::Settings::TrackingAuthorization trackingAuthorization = Runtime::Settings::TrackingAuthorization::restricted;
    // ZAVE_NOTIFICATION_AUTHORIZATION, ZaveNotificationAuthorization
    Runtime::Settings::NotificationAuthorization notificationAuthorization =
        Runtime::Settings::NotificationAuthorization::notDetermined;
    // ZAVE_STOREFRONT_COUNTRY, ZaveStorefrontCountryCode: three capital letters
    std::optional<std::string> storefrontCountryCode;
    // ZAVE_STOREFRONT_ID, ZaveStorefrontIdentifier
    std::optional<std::string> storefrontIdentifier;
    // ZAVE_CAN_SEND_MAIL, ZaveCanSendMail (a flag)
    bool canSendMail = false;
    // The values of `info` refused.
    std::vector<Runtime::Settings::Problem> problems;

    static System read(const Runtime::Settings::Environment& environment, const PropertyListDictionary& info);
    // From the process's settings and the main bundle; a refused value of
    // the bundle's is logged once.
    static System current();
};

} // namespace Foundation::InfoSettings
