/*
 * Checks how debug events turn into Tavlo calls, and what a Tavlo object that stores nothing
 * answers. In the first part a manager wraps a Tavlo object whose action list shows each call as
 * text, in call order. The second part writes to the empty object and then reads its fixed
 * answers.
 */
#include "Mivell/Sources/Common/Utilities/DebugEventsManager.hpp"
#include "Mivell/Sources/Components/Analytics/Internals/TrackingServices/EmptyTavlo.hpp"
#include "Mivell/Tests/Analytics/AnalyticsTestSupport.hpp"

#include <gtest/gtest.h>

using namespace AnalyticsTests;
using Severity = Mivell::DebugEventsManager::Severity;

namespace {

TEST(DebugEventsManager, MapsSeveritiesAndPlatformErrors) {
    auto tavlo = std::make_shared<StatefulTavlo>();
    const auto manager = Mivell::DebugEventsManager::live(tavlo);
    // The four empty optionals show up as dashes in the recorded text, and an empty info as [:].
    // The file, function and line arguments do not appear in it.
    manager.track(Severity::notice, "legal_update_attempted", "Mivell - Legal", std::nullopt, std::nullopt, std::nullopt,
                  std::nullopt, {{"update_kind", "tos"}}, "Legal.cpp", "send()", 10);
    manager.track(Severity::warning, "w", "c", std::nullopt, std::nullopt, std::nullopt, std::nullopt, {}, "f", "g", 1);
    // The domain and the code -1001 are taken from the error, and the description is its whole
    // printed form, not just the message. The type, timeout, comes from the caller.
    manager.trackNSError(Foundation::Error("NSURLErrorDomain", -1001, "The request timed out."), Severity::error,
                         "legal_update_errored", "Mivell - Legal", "timeout", {}, "Legal.cpp", "send()", 20);
    manager.track(Severity::critical, "app_version_not_available", "Mivell - Common", std::nullopt, std::nullopt,
                  std::nullopt, std::nullopt, {}, "f", "g", 1);
    EXPECT_EQ(tavlo->actions,
              (std::vector<std::string>{
                  "debug Notice legal_update_attempted Mivell - Legal - - - - [\"update_kind\": \"tos\"]",
                  "debug Warning w c - - - - [:]",
                  "debug Error legal_update_errored Mivell - Legal NSURLErrorDomain -1001 timeout Error "
                  "Domain=NSURLErrorDomain Code=-1001 \"The request timed out.\" [:]",
                  "debug Critical app_version_not_available Mivell - Common - - - - [:]",
              }));
}

TEST(EmptyTavlo, AnswersFixedValuesAndKeepsNothing) {
    Mivell::EmptyTavlo tavlo;
    tavlo.updateUserInfo({{"name", "x"}});
    tavlo.updateSessionData({{"screen", "home"}});
    // Both writes above must leave no trace.
    EXPECT_TRUE(tavlo.userInfoTavloValue().empty());
    EXPECT_TRUE(tavlo.sessionDataTavloValue().empty());
    EXPECT_EQ(tavlo.keychainId(), "TAVLO_IS_DISABLED");
    EXPECT_EQ(tavlo.userDefaultsId(), "TAVLO_IS_DISABLED");
    EXPECT_EQ(tavlo.currentSessionId().uuidString(), "DEADBEEF-DEAD-BEEF-DEAD-BEEFDEADBEEF");
    // Session and process share one fixed id, so it cannot be used to tell them apart.
    EXPECT_EQ(tavlo.currentProcessId(), tavlo.currentSessionId());
    EXPECT_FALSE(tavlo.firstInstallTimestamp().has_value());
    EXPECT_FALSE(tavlo.installedBeforeTavlo());
}

} // namespace
