/*
 * Checks how the calls of an audio session fail when an environment variable names them, and how a
 * route change reaches an observer. The first test sets the variable, makes a new session for each
 * case, and compares the logged errors, the results of both calls and the state they leave. The
 * second listens to the shared session and expects the reasons in the order they were given.
 */
#include "Platform/AVFoundation/AVAudioSession.hpp"

#include "Tools/TestSupport/TestSupport.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using AVFoundation::AVAudioSession;

TEST(AVAudioSession, TheFailureSettingRefusesTheCallsItNames) {
    struct Case {
        const char* setting;
        bool categorySet;
        bool activated;
        std::vector<std::string> wrongItems = {};
    };
    // An item must match a whole name in the same case: "activations" and "Activation" are
    // reported and refuse nothing. The empty item after a trailing comma is passed over without a
    // report.
    for (const auto& c : std::initializer_list<Case>{
             {nullptr, true, true},
             {"category", false, true},
             {"activation", true, false},
             {"category,activation", false, false},
             {"activations", true, true, {"activations"}},
             {"category,Activation,route", false, true, {"Activation", "route"}},
             {"activation,", true, false},
         }) {
        SCOPED_TRACE(c.setting ? c.setting : "no setting");
        // A null setting stands for no variable at all, so a value the process was started with
        // has to go too.
        if (c.setting)
            setenv("ZAVE_AUDIO_SESSION_FAILURE", c.setting, 1);
        else
            unsetenv("ZAVE_AUDIO_SESSION_FAILURE");
        AVAudioSession session;
        // Both begin as successes, the default of expected<void>, and take their real results
        // inside the lambda.
        tl::expected<void, Foundation::Error> category, activation;
        auto errors = TestSupport::errorsLoggedBy([&] {
            category = session.setCategory(AVAudioSession::Category::playback);
            activation = session.setActive(true);
        });
        // Refused calls are logged too; only the reports of the setting count here.
        std::erase_if(errors, [](const std::string& e) { return e.find("refused") != std::string::npos; });
        std::vector<std::string> expectedErrors;
        for (const auto& item : c.wrongItems)
            expectedErrors.push_back("ZAVE_AUDIO_SESSION_FAILURE in the environment is \"" + item +
                                     "\", which is none of category, activation; the item is ignored");
        EXPECT_EQ(errors, expectedErrors) << "each wrong item is reported once";
        EXPECT_EQ(category.has_value(), c.categorySet);
        EXPECT_EQ(activation.has_value(), c.activated);
        // A refused category leaves the session at soloAmbient instead of half changed.
        EXPECT_EQ(session.category(),
                  c.categorySet ? AVAudioSession::Category::playback : AVAudioSession::Category::soloAmbient);
        EXPECT_EQ(session.isActive(), c.activated);
        if (!category) {
            EXPECT_EQ(category.error().domain(), AVAudioSession::errorDomain);
            EXPECT_EQ(category.error().code(), AVAudioSession::unspecifiedErrorCode);
        }
    }
    // Keeps the last case's setting from reaching later tests in the same process.
    unsetenv("ZAVE_AUDIO_SESSION_FAILURE");
}

TEST(AVAudioSession, ARouteChangeIsPostedWithItsReason) {
    auto session = AVAudioSession::sharedInstance();
    std::vector<AVAudioSession::RouteChangeReason> reasons;
    // Only changes posted for this session are heard. The handler writes to a local vector by
    // reference, so it must be removed before the test returns.
    auto token = Foundation::NotificationCenter::defaultCenter().addObserver(
        AVFoundation::AVAudioSessionRouteChangeNotification, session.get(), nullptr,
        [&](const Foundation::Notification& n) {
            // The cast throws unless the value has exactly this enum type, so the type stored
            // under the key is checked as well.
            reasons.push_back(std::any_cast<AVAudioSession::RouteChangeReason>(
                n.userInfo.at(AVFoundation::AVAudioSessionRouteChangeReasonKey)));
        });
    session->routeDidChange(AVAudioSession::RouteChangeReason::oldDeviceUnavailable);
    session->routeDidChange(AVAudioSession::RouteChangeReason::newDeviceAvailable);
    Foundation::NotificationCenter::defaultCenter().removeObserver(token.get());
    EXPECT_EQ(reasons, (std::vector{AVAudioSession::RouteChangeReason::oldDeviceUnavailable,
                                    AVAudioSession::RouteChangeReason::newDeviceAvailable}));
}

} // namespace
