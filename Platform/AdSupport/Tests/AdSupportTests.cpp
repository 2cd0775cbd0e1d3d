#include "Platform/AdSupport/ASIdentifierManager.hpp"
#include "Platform/AdSupport/ATTrackingManager.hpp"
#include "Platform/Foundation/Bundle.hpp"

#include "Tools/TestSupport/TestSupport.hpp"

#include <cstdlib>
#include <optional>

using AdSupport::ATTrackingManager;
using Status = ATTrackingManager::AuthorizationStatus;

namespace {
// Runs with ZAVE_TRACKING_AUTHORIZATION set (or unset) and the main bundle's
// setting given, restoring both afterwards.
template <class Body>
void withSettings(const char* environment, std::optional<const char*> bundleSetting, Body body) {
    auto main = Foundation::Bundle::main();
    Foundation::PropertyListDictionary info{{"CFBundleIdentifier", "app.zave"}};
    if (bundleSetting) info["ZaveTrackingAuthorization"] = *bundleSetting;
    Foundation::Bundle::setMain(Foundation::Bundle::withInfoDictionary("/opt/zave", info));
    if (environment) setenv("ZAVE_TRACKING_AUTHORIZATION", environment, 1);
    else unsetenv("ZAVE_TRACKING_AUTHORIZATION");
    body();
    unsetenv("ZAVE_TRACKING_AUTHORIZATION");
    Foundation::Bundle::setMain(main);
}
} // namespace

TEST(ATTrackingManager, AnswersFromTheSettingAndNeverAuthorizesByDefault) {
    struct Case {
        const char* environment;
        std::optional<const char*> bundle;
        Status status;
        Status requested;
    };
    for (const auto& c : std::initializer_list<Case>{
             {nullptr, std::nullopt, Status::restricted, Status::restricted},
             {"authorized", std::nullopt, Status::authorized, Status::authorized},
             {nullptr, "denied", Status::denied, Status::denied},
             {"notDetermined", "authorized", Status::notDetermined, Status::denied},
             {"Authorized", std::nullopt, Status::restricted, Status::restricted},
             {"garbage", "authorized", Status::authorized, Status::authorized},
         }) {
        withSettings(c.environment, c.bundle, [&] {
            EXPECT_EQ(ATTrackingManager::trackingAuthorizationStatus(), c.status) << (c.environment ? c.environment : "-");
            std::optional<Status> answered;
            ATTrackingManager::requestTrackingAuthorization([&](Status s) { answered = s; });
            EXPECT_EQ(answered, c.requested) << (c.environment ? c.environment : "-");
        });
    }
}

TEST(ASIdentifierManager, ZeroUnlessAuthorizedThenStablePerInstall) {
    const Foundation::UUID zero(Foundation::UUID::Bytes{});
    for (const char* status : {"notDetermined", "restricted", "denied"})
        withSettings(status, std::nullopt, [&] { EXPECT_EQ(AdSupport::ASIdentifierManager::shared().advertisingIdentifier(), zero) << status; });
    withSettings("authorized", std::nullopt, [&] {
        auto first = AdSupport::ASIdentifierManager::shared().advertisingIdentifier();
        EXPECT_NE(first, zero);
        EXPECT_EQ(AdSupport::ASIdentifierManager::shared().advertisingIdentifier(), first);
    });
}
