/*
 * Drives the tracking status and the advertising identifier through combinations of the
 * environment variable and the main bundle's information, the two places the setting comes from.
 * withSettings puts both in place around a test body. The first test checks status, answer and
 * logged error for each combination, the second the identifier under each status.
 */
#include "Platform/AdSupport/ASIdentifierManager.hpp"
#include "Platform/AdSupport/ATTrackingManager.hpp"
#include "Platform/Foundation/System/Bundle.hpp"
#include "Platform/Runtime/Log.hpp"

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
    // The main bundle is shared by the whole process, so the present one is kept here to be put
    // back after the body.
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
        const char* reported;  // the error logged for a wrong value, if any
    };
    // The environment wins over the bundle: notDetermined against the bundle's authorized gives
    // notDetermined, and a request then gives denied. A wrong environment value is passed over, so
    // garbage beside authorized in the bundle gives authorized, while Authorized with no bundle
    // setting gives restricted, which also shows that case matters.
    for (const auto& c : std::initializer_list<Case>{
             {nullptr, std::nullopt, Status::restricted, Status::restricted, nullptr},
             {"authorized", std::nullopt, Status::authorized, Status::authorized, nullptr},
             {nullptr, "denied", Status::denied, Status::denied, nullptr},
             {"notDetermined", "authorized", Status::notDetermined, Status::denied, nullptr},
             {"Authorized", std::nullopt, Status::restricted, Status::restricted,
              "ZAVE_TRACKING_AUTHORIZATION in the environment is \"Authorized\", which is none of notDetermined, restricted, denied, "
              "authorized; it is ignored"},
             {"garbage", "authorized", Status::authorized, Status::authorized,
              "ZAVE_TRACKING_AUTHORIZATION in the environment is \"garbage\""},
             {nullptr, "always", Status::restricted, Status::restricted,
              "ZaveTrackingAuthorization in Info.json is \"always\""},
         }) {
        withSettings(c.environment, c.bundle, [&] {
            std::vector<std::string> errors;
            Runtime::Log::setSink([&](const Runtime::Log::Entry& entry) {
                if (entry.level == Runtime::Log::Level::error) errors.push_back(entry.message);
            });
            EXPECT_EQ(ATTrackingManager::trackingAuthorizationStatus(), c.status) << (c.environment ? c.environment : "-");
            // The sink writes to the local vector, so it has to go before the body ends. The
            // request below is therefore not captured.
            Runtime::Log::resetSink();
            // The count is exact: a valid or absent setting logs no error, a wrong one a single
            // error, which front() below relies on.
            ASSERT_EQ(errors.size(), c.reported ? 1u : 0u) << (c.environment ? c.environment : "-");
            if (c.reported) {
                EXPECT_NE(errors.front().find(c.reported), std::string::npos) << errors.front();
            }
            // Starts empty, so a completion that is not called at once fails the comparison.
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
        // The first call may have to make the identifier; the second must find the same one in the
        // file.
        auto first = AdSupport::ASIdentifierManager::shared().advertisingIdentifier();
        EXPECT_NE(first, zero);
        EXPECT_EQ(AdSupport::ASIdentifierManager::shared().advertisingIdentifier(), first);
    });
}
