#pragma once

#include "Platform/Foundation/Values/Error.hpp"
#include "Platform/Foundation/System/NSObject.hpp"
#include "Platform/Foundation/System/NotificationCenter.hpp"

#include <tl/expected.hpp>

#include <cstdint>
#include <mutex>

namespace AVFoundation {

// Posted on the default notification centre, with the session as object,
// when the audio route changes (headphones plugged or unplugged...). Its
// userInfo holds the reason as an AVAudioSession::RouteChangeReason under
// AVAudioSessionRouteChangeReasonKey.
inline constexpr const char* AVAudioSessionRouteChangeNotification = "AVAudioSessionRouteChangeNotification";
inline constexpr const char* AVAudioSessionRouteChangeReasonKey = "AVAudioSessionRouteChangeReasonKey";

struct AVAudioSessionCategoryOptions {
    std::uint32_t rawValue = 0;
    static constexpr std::uint32_t mixWithOthers = 1;
    static constexpr std::uint32_t duckOthers = 2;
    friend bool operator==(AVAudioSessionCategoryOptions, AVAudioSessionCategoryOptions) = default;
};

struct AVAudioSessionSetActiveOptions {
    std::uint32_t rawValue = 0;
    static constexpr std::uint32_t notifyOthersOnDeactivation = 1;
};

// The app's audio session: how its sound mixes with others and whether it is
// active. Nothing is played through it here; it keeps what the app set.
//
// The setting ZAVE_AUDIO_SESSION_FAILURE makes calls fail as a device can:
// "category" (setCategory fails), "activation" (setActive fails), or both,
// separated by a comma.
class AVAudioSession : public Foundation::NSObject {
public:
    enum class Category { ambient, soloAmbient, playback, record, playAndRecord, multiRoute };
    enum class Mode { default_, moviePlayback, spokenAudio, voiceChat, videoChat, measurement };
    using CategoryOptions = AVAudioSessionCategoryOptions;
    using SetActiveOptions = AVAudioSessionSetActiveOptions;
    enum class RouteChangeReason : unsigned {
        unknown = 0,
        newDeviceAvailable = 1,
        oldDeviceUnavailable = 2,
        categoryChange = 3,
        override_ = 4,
        wakeFromSleep = 6,
        noSuitableRouteForCategory = 7,
        routeConfigurationChange = 8,
    };

    // The error domain and code of a refused call ('what', unspecified).
    static constexpr const char* errorDomain = "NSOSStatusErrorDomain";
    static constexpr long unspecifiedErrorCode = 0x77686174;

    static std::shared_ptr<AVAudioSession> sharedInstance();

    tl::expected<void, Foundation::Error> setCategory(Category category, Mode mode = Mode::default_,
                                                      CategoryOptions options = {});
    tl::expected<void, Foundation::Error> setActive(bool active, SetActiveOptions options = {});

    Category category() const;
    Mode mode() const;
    CategoryOptions categoryOptions() const;
    bool isActive() const;

    // Driver: the route changed (a device came or went); posts the notification.
    void routeDidChange(RouteChangeReason reason);

    AVAudioSession() = default;

private:
    mutable std::mutex mutex_;
    Category category_ = Category::soloAmbient;
    Mode mode_ = Mode::default_;
    CategoryOptions options_;
    bool active_ = false;
};

} // namespace AVFoundation
