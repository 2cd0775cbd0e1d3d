/*
 * Turns entries of the bundle's information dictionary into checked values: single texts, https
 * addresses, and the whole set of answers the simulated system gives. read() asks the environment
 * first and looks at a bundle entry only when the environment has no setting for it, so a wrong
 * entry that is overridden goes unreported. A refused entry leaves the field's default in place
 * and is gathered in `problems`, which current() hands to its log; httpsURL() writes its refusal
 * to the log at once.
 */
#include "Platform/Foundation/System/InfoSettings.hpp"

#include "Platform/Foundation/System/Bundle.hpp"

namespace Foundation::InfoSettings {

namespace {

constexpr std::string_view source = "Info.json";

// The view points into `value`, so it can be used only while that value lives.
std::optional<std::string_view> textOf(const PropertyListValue& value) {
    if (const auto* found = value.string()) return std::string_view(*found);
    return std::nullopt;
}

// A value that is not text has no spelling to show: the message is given an absent text, while the
// problem itself carries an empty one.
Runtime::Settings::Problem refused(std::string_view key, const PropertyListValue& value, std::string_view allowed,
                                   std::string_view used) {
    const auto shown = textOf(value);
    return {std::string(key), std::string(shown.value_or("")),
            Runtime::Settings::wrongValueMessage(key, source, shown, allowed, used)};
}

} // namespace

std::optional<std::string> text(const PropertyListDictionary& info, std::string_view key) {
    auto found = info.find(key);
    if (found == info.end()) return std::nullopt;
    if (const auto* value = found->second.string()) return *value;
    return std::nullopt;
}

std::optional<URL> httpsURL(const PropertyListDictionary& info, std::string_view key, std::string_view used) {
    auto found = info.find(key);
    if (found == info.end()) return std::nullopt;
    if (const auto* value = found->second.string()) {
        auto url = URL::string(*value);
        // Parsing alone is not enough. The scheme has to equal "https", and a missing host is
        // treated like an empty one, so an address made of a scheme and a path is refused as well.
        if (url && url->scheme() == "https" && !url->host().value_or("").empty()) return url;
    }
    const auto problem = refused(key, found->second, "the https URLs", used);
    Runtime::Log::write(Runtime::Log::Level::error, "Zave", "Settings", problem.message);
    return std::nullopt;
}

System System::read(const Runtime::Settings::Environment& environment, const PropertyListDictionary& info) {
    System system;
    // Null stands for an absent key, which is no problem and keeps the default; a key with a wrong
    // value has to reach refused() instead.
    auto value = [&](std::string_view key) -> const PropertyListValue* {
        auto found = info.find(key);
        return found == info.end() ? nullptr : &found->second;
    };

    if (environment.trackingAuthorization) {
        system.trackingAuthorization = *environment.trackingAuthorization;
    } else if (const auto* setting = value("ZaveTrackingAuthorization")) {
        const auto known = Runtime::Settings::trackingAuthorizationFromString(textOf(*setting).value_or(""));
        // For a number or a flag `known` was worked out from an empty text, so the entry must also
        // be text to count.
        if (known && setting->string()) system.trackingAuthorization = *known;
        else system.problems.push_back(refused("ZaveTrackingAuthorization", *setting,
                                               "notDetermined, restricted, denied, authorized", "it is ignored"));
    }

    if (environment.notificationAuthorization) {
        system.notificationAuthorization = *environment.notificationAuthorization;
    } else if (const auto* setting = value("ZaveNotificationAuthorization")) {
        const auto known = Runtime::Settings::notificationAuthorizationFromString(textOf(*setting).value_or(""));
        if (known && setting->string()) system.notificationAuthorization = *known;
        else system.problems.push_back(refused("ZaveNotificationAuthorization", *setting,
                                               "notDetermined, denied, authorized, provisional, ephemeral",
                                               "notDetermined is used"));
    }

    if (environment.storefrontCountry) {
        system.storefrontCountryCode = environment.storefrontCountry;
    } else if (const auto* setting = value("ZaveStorefrontCountryCode")) {
        const auto country = textOf(*setting);
        // An empty text is neither taken nor refused: it quietly leaves no storefront. A value
        // that is not text, or a text such as "usa", is recorded as a problem.
        if (country && Runtime::Settings::isCountryCode(*country)) system.storefrontCountryCode = std::string(*country);
        else if (!country || !country->empty())
            system.problems.push_back(
                refused("ZaveStorefrontCountryCode", *setting, "three capital letters", "there is no storefront"));
    }
    system.storefrontIdentifier = environment.storefrontIdentifier;
    // Any text that is not empty will do as an identifier, so nothing is refused here.
    if (!system.storefrontIdentifier)
        if (auto identifier = text(info, "ZaveStorefrontIdentifier"); identifier && !identifier->empty())
            system.storefrontIdentifier = std::move(identifier);

    if (environment.canSendMail) {
        system.canSendMail = *environment.canSendMail;
    } else if (const auto* setting = value("ZaveCanSendMail")) {
        // Only a real flag counts: the text "true" is refused and the default stays.
        if (const auto* flag = setting->boolean()) system.canSendMail = *flag;
        else system.problems.push_back(refused("ZaveCanSendMail", *setting, "the flags true, false", "mail cannot be sent"));
    }
    return system;
}

System System::current() {
    // Static, so that it remembers across calls which problems were logged; a log made anew in
    // each call would repeat them.
    static Runtime::Settings::ProblemLog log;
    const auto bundle = Bundle::main();
    auto system = read(Runtime::Settings::environment(),
                       bundle && bundle->infoDictionary() ? *bundle->infoDictionary() : PropertyListDictionary{});
    log.logNew(system.problems);
    return system;
}

} // namespace Foundation::InfoSettings
