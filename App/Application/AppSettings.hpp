#pragma once

#include "Platform/Foundation/Coding/PropertyList.hpp"
#include "Platform/Foundation/System/Bundle.hpp"
#include "Platform/Foundation/Values/URL.hpp"

#include <tl/expected.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>

// What the app reads at launch from its bundle's information (Info.json) and
// the environment, which wins: the backend's addresses, the two signing keys
// and the app's identity at the services. Nothing here has a built-in value
// that reaches a service: a missing address or key is an error naming it.
struct AppSettings {
    // Information keys, and the environment variables that override them.
    struct Key {
        const char* info;
        const char* environment;
    };
    struct Keys;

    Foundation::URL productionBackendURL;
    Foundation::URL stagingBackendURL;        // the production one unless set
    Foundation::URL preProductionBackendURL;  // the production one unless set
    std::string backendKestrinKey;
    std::string trackingKestrinKey;           // the backend's unless set
    std::string qfxID;                        // the bundle identifier unless set
    std::string appStoreID;
    std::string supportEmail;
    std::string privacyEmail;
    // An information file whose keys are laid over the bundle's (the local
    // services write one).
    static constexpr const char* settingsFileVariable = "ZAVE_SETTINGS_FILE";

    using Environment = std::function<std::optional<std::string>(const char* name)>;
    static Environment processEnvironment();

    // The settings from `info` and `environment`; the error names each
    // missing or wrong setting. Service addresses must be https URLs.
    static tl::expected<AppSettings, std::string> read(const Foundation::PropertyListDictionary& info,
                                                       const Environment& environment);

    // The main bundle with the keys of the settings file laid over its
    // information (the bundle unchanged without one); an unreadable file is
    // an error naming it.
    static tl::expected<std::shared_ptr<Foundation::Bundle>, std::string> bundleWithSettingsFile(
        std::shared_ptr<Foundation::Bundle> bundle, const Environment& environment);

    // Read once per process from the main bundle and the environment (the
    // launch checks them first and stops with the error).
    static const AppSettings& current();
};

struct AppSettings::Keys {
    static constexpr Key backendURL{"ZaveBackendURL", "ZAVE_BACKEND_URL"};
    static constexpr Key backendStagingURL{"ZaveBackendStagingURL", "ZAVE_BACKEND_STAGING_URL"};
    static constexpr Key backendPreProductionURL{"ZaveBackendPreProductionURL", "ZAVE_BACKEND_PRE_PRODUCTION_URL"};
    static constexpr Key kestrinKey{"ZaveKestrinKey", "ZAVE_KESTRIN_KEY"};
    static constexpr Key trackingKestrinKey{"ZaveTrackingKestrinKey", "ZAVE_TRACKING_KESTRIN_KEY"};
    static constexpr Key qfxID{"ZaveQfxID", "ZAVE_QFX_ID"};
    static constexpr Key appStoreID{"ZaveAppStoreID", "ZAVE_APP_STORE_ID"};
    static constexpr Key supportEmail{"ZaveSupportEmail", "ZAVE_SUPPORT_EMAIL"};
    static constexpr Key privacyEmail{"ZavePrivacyEmail", "ZAVE_PRIVACY_EMAIL"};
};
