#pragma once

// The app state of the secret menu's tests: the framework slice, no settings
// or container of its own, and one flag of the app's that a row can toggle;
// and the app facts the menu shows.
#include "Mivell/Sources/Components/SecretMenu/SecretMenuServices.hpp"
#include "Mivell/Tests/Support/EmptyFrameworkState.hpp"

#include <optional>
#include <string>

namespace SecretMenuTestState {

using Settings = StoreTestSupport::EmptySettings;
using Container = StoreTestSupport::EmptyContainer;

struct AppState : Mivell::StateWithMivell<AppState, Settings, Container> {
    bool showDebugBanner = false;
};

// A debug build 4.5.6 (321) of "Zave" whose user allowed tracking and has no
// tracking details.
inline void describeApp(Mivell::SecretMenuServices& services) {
    services.shortVersion = [] { return std::optional<std::string>("4.5.6"); };
    services.buildNumber = [] { return std::optional<std::string>("321"); };
    services.appName = [] { return std::string("Zave"); };
    services.bundleEnvironment = [] { return std::string("debug"); };
    services.trackingAuthorizationStatus = [] { return Hestora::IDFAAuthorizationStatus::authorized; };
    services.trackingUserInfo = [] { return Foundation::AnyJSON(Foundation::AnyJSON::Object{}); };
}

} // namespace SecretMenuTestState
