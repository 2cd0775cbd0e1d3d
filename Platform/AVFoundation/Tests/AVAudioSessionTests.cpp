#include "Platform/AVFoundation/AVAudioSession.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using AVFoundation::AVAudioSession;

TEST(AVAudioSession, TheFailureSettingRefusesTheCallsItNames) {
    struct Case {
        const char* setting;
        bool categorySet;
        bool activated;
    };
    for (const auto& c : std::initializer_list<Case>{
             {nullptr, true, true},
             {"category", false, true},
             {"activation", true, false},
             {"category,activation", false, false},
             {"activations", true, true},
         }) {
        SCOPED_TRACE(c.setting ? c.setting : "no setting");
        if (c.setting)
            setenv("ZAVE_AUDIO_SESSION_FAILURE", c.setting, 1);
        else
            unsetenv("ZAVE_AUDIO_SESSION_FAILURE");
        AVAudioSession session;
        auto category = session.setCategory(AVAudioSession::Category::playback);
        auto activation = session.setActive(true);
        EXPECT_EQ(category.has_value(), c.categorySet);
        EXPECT_EQ(activation.has_value(), c.activated);
        EXPECT_EQ(session.category(),
                  c.categorySet ? AVAudioSession::Category::playback : AVAudioSession::Category::soloAmbient);
        EXPECT_EQ(session.isActive(), c.activated);
        if (!category) {
            EXPECT_EQ(category.error().domain(), AVAudioSession::errorDomain);
            EXPECT_EQ(category.error().code(), AVAudioSession::unspecifiedErrorCode);
        }
    }
    unsetenv("ZAVE_AUDIO_SESSION_FAILURE");
}

TEST(AVAudioSession, ARouteChangeIsPostedWithItsReason) {
    auto session = AVAudioSession::sharedInstance();
    std::vector<AVAudioSession::RouteChangeReason> reasons;
    auto token = Foundation::NotificationCenter::defaultCenter().addObserver(
        AVFoundation::AVAudioSessionRouteChangeNotification, session.get(), nullptr,
        [&](const Foundation::Notification& n) {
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
