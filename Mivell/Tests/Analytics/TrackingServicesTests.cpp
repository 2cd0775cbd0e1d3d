/*
 * Checks the exact output of two tracking services that show events to a developer: one writes
 * text lines, the other posts local notifications. Both take their output and their on/off switch
 * as functions, so the tests collect the output in vectors and set the switch freely. The tables
 * pair a call with the text it must give, which pins wording, key order and the handling of empty
 * or absent values. The notification service has a second condition besides the switch: it stays
 * silent in production.
 */
#include "Mivell/Sources/Components/Analytics/Internals/TrackingServices/TrackingService.hpp"

#include "Platform/Foundation/Values/UUID.hpp"
#include "Platform/UserNotifications/UNNotificationRequest.hpp"
#include "Tavlo/Sources/Core/TavloManager.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using Mivell::ConsoleLoggerTrackingService;
using Mivell::NotificationLoggerTrackingService;
using Severity = Tavlo::Tavlo::Severity;

namespace {

// Written with b before a, while the expected texts show a first, so the rows also fix the order
// of the keys.
const Tavlo::TavloDictionary sample{{"b", 2}, {"a", "x"}};

TEST(ConsoleLoggerTrackingService, WritesTheFixedTextsOfEveryCall) {
    struct Case {
        std::function<void(ConsoleLoggerTrackingService&)> call;
        std::string text;
    };
    const std::vector<Case> cases{
        {[](auto& s) { s.trackUserAction("class_started", sample); },
         "Tracked event 'class_started' with data: [\"a\": \"x\", \"b\": 2]"},
        {[](auto& s) { s.updateSessionData(sample); }, "Updated session data with data: [\"a\": \"x\", \"b\": 2]"},
        {[](auto& s) { s.updateUserInfo({}); }, "Updated user info with data: [:]"},
        {[](auto& s) { s.trackTavloSpecificEvent("trackCustomEvent [UserFeedback]", {{"feedback", "ok"}}); },
         "Tavlo specific event trackCustomEvent [UserFeedback] with data: [\"feedback\": \"ok\"]"},
        {[](auto& s) {
             // The values go in by position: severity, message, category, domain, code, type,
             // description, info, file, function, line. The last three are joined in the output as
             // Setup.cpp#run():42.
             s.trackDebugEvent({Severity::error, "app_setup_errored", "Mivell - App Setup", "Zave.Error", "-1001",
                                "remote_configuration", "Timed out", {{"k", 1}}, "Setup.cpp", "run()", 42});
         },
         "Tracked debug event [Error]\nmessage: app_setup_errored\ncategory: Mivell - App Setup\ndomain: Zave.Error\n"
         "code: -1001\ntype: remote_configuration\ndescription: Timed out\ninfo: [\"k\": 1]\n"
         "location: Setup.cpp#run():42\n----------"},
        // Absent domain, code, type and description print as empty values.
        {[](auto& s) {
             s.trackDebugEvent({.severity = Severity::notice, .message = "m", .category = "c", .file = "f.cpp",
                                .function = "g()", .line = 7});
         },
         "Tracked debug event [Notice]\nmessage: m\ncategory: c\ndomain: \ncode: \ntype: \ndescription: \ninfo: [:]\n"
         "location: f.cpp#g():7\n----------"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> lines;
        // The first function is the switch and the second receives the finished line.
        ConsoleLoggerTrackingService service([] { return true; }, [&](const std::string& line) { lines.push_back(line); });
        c.call(service);
        // Comparing the whole vector proves that one call writes one entry, even where the text
        // itself spans several lines.
        EXPECT_EQ(lines, std::vector<std::string>{c.text});

        std::vector<std::string> silent;
        // The same call with the switch off must write nothing at all, so every row is tested in
        // both positions.
        ConsoleLoggerTrackingService disabled([] { return false; },
                                              [&](const std::string& line) { silent.push_back(line); });
        c.call(disabled);
        EXPECT_TRUE(silent.empty()) << c.text;
    }
}

struct NotificationLoggerTest : ::testing::Test {
    std::vector<std::shared_ptr<const UserNotifications::UNNotificationRequest>> posted;
    bool enabled = true;

    // The functions capture the fixture, so the service must not outlive it. The switch is read
    // through the fixture's field when the service asks, whereas the production flag is fixed at
    // construction.
    NotificationLoggerTrackingService make(bool isProduction) {
        return NotificationLoggerTrackingService(
            {[this](auto request) { posted.push_back(std::move(request)); }, isProduction, [this] { return enabled; }});
    }
};

TEST_F(NotificationLoggerTest, PostsTitleSubtitleAndBodyPerCall) {
    struct Case {
        std::function<void(NotificationLoggerTrackingService&)> call;
        std::string title, subtitle, body;
    };
    // Covers the three shapes of a body: data as indented JSON with sorted keys at each level, an
    // empty table as "No data provided", and the readable form for a value such as NaN. The
    // subtitle carries the event name, or for debug events the severity, category and message; for
    // session data and user info it is empty.
    const std::vector<Case> cases{
        {[](auto& s) { s.trackUserAction("class_started", {{"b", 2}, {"a", Tavlo::TavloDictionary{{"d", true}, {"c", "x"}}}}); },
         "💎 Tavlo Event", "--> class_started", "{\n  \"a\": {\n    \"c\": \"x\",\n    \"d\": true\n  },\n  \"b\": 2\n}"},
        {[](auto& s) { s.trackUserAction("empty", {}); }, "💎 Tavlo Event", "--> empty", "No data provided"},
        {[](auto& s) { s.trackLog("old", Severity::warning, {{"n", 1}}); }, "💎 Tavlo Debug Event",
         "[Warning] --> legacy_track_log:old", "{\n  \"n\": 1\n}"},
        {[](auto& s) {
             // The message comes before the category in the event, but the subtitle puts the
             // category first: "cat:msg".
             s.trackDebugEvent({Severity::critical, "msg", "cat", "dom", "1", "type", "desc", {}, "f", "g", 1});
         },
         "💎 Tavlo Debug Event", "[Critical] --> cat:msg", "No data provided"},
        {[](auto& s) { s.updateSessionData({{"s", 1}}); }, "💎 Tavlo SessionData updated", "", "{\n  \"s\": 1\n}"},
        {[](auto& s) { s.updateUserInfo({{"u", "v"}}); }, "💎 Tavlo UserInfo updated", "", "{\n  \"u\": \"v\"\n}"},
        // A value JSON cannot hold falls back to the readable form.
        {[](auto& s) { s.trackUserAction("nan", {{"x", std::numeric_limits<double>::quiet_NaN()}}); }, "💎 Tavlo Event",
         "--> nan", "[\"x\": nan]"},
    };
    auto service = make(false);
    for (const auto& c : cases) {
        posted.clear();
        c.call(service);
        // Exactly one notification per call; the check also guards the access to the first element
        // below.
        ASSERT_EQ(posted.size(), 1u) << c.title;
        const auto& request = *posted.front();
        EXPECT_EQ(request.content().title, c.title);
        EXPECT_EQ(request.content().subtitle, c.subtitle);
        EXPECT_EQ(request.content().body, c.body);
        EXPECT_EQ(request.content().threadIdentifier, "Tavlo.NotificationLoggerTrackingService");
        // A request without a trigger is delivered right away.
        EXPECT_EQ(request.trigger(), nullptr);
        // The system replaces a notification when a new one has the same identifier. A UUID as
        // identifier keeps successive events apart.
        EXPECT_TRUE(Foundation::UUID::uuidString(request.identifier()).has_value());
    }
}

TEST_F(NotificationLoggerTest, SilentInProductionOrWhenSwitchedOff) {
    struct Case {
        bool isProduction, enabled;
        bool posts;
    };
    // Posting needs both conditions, not in production and switched on. Of the three rows just the
    // first meets them: production silences an enabled service, and the switch silences one
    // outside production.
    for (auto [isProduction, on, posts] : std::initializer_list<Case>{{false, true, true}, {true, true, false}, {false, false, false}}) {
        enabled = on;
        posted.clear();
        auto service = make(isProduction);
        service.trackUserAction("e", {});
        EXPECT_EQ(posted.size(), posts ? 1u : 0u) << isProduction << on;
        // Whether an alert is presented follows the same conditions as posting, and applies only
        // to the service's own thread identifier; another thread is refused even while the service
        // is active.
        EXPECT_EQ(service.presentsAlert("Tavlo.NotificationLoggerTrackingService"), posts) << isProduction << on;
        EXPECT_FALSE(service.presentsAlert("other.thread"));
    }
}

} // namespace
