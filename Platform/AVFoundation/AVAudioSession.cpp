#include "Platform/AVFoundation/AVAudioSession.hpp"

#include "Platform/Runtime/Log.hpp"
#include "Platform/Runtime/Settings.hpp"

#include <cstdlib>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>

namespace AVFoundation {
namespace {

// Whether ZAVE_AUDIO_SESSION_FAILURE names `call`. Items that name no call
// are reported, once for each value of the setting.
bool failureSet(const std::string& call) {
    const auto setting = Runtime::Settings::environment().audioSessionFailure;
    if (!setting) return false;
    const std::string& value = *setting;
    static std::mutex reportMutex;
    static std::optional<std::string> reported;
    bool report = false;
    {
        std::lock_guard lock(reportMutex);
        if (reported != value) {
            reported = value;
            report = true;
        }
    }
    std::stringstream list(value);
    std::string item;
    bool named = false;
    while (std::getline(list, item, ',')) {
        if (item == call) named = true;
        else if (report && !item.empty() && item != "category" && item != "activation")
            Runtime::Settings::reportWrongValue("ZAVE_AUDIO_SESSION_FAILURE", "the environment", item,
                                                "category, activation", "the item is ignored");
    }
    return named;
}

Foundation::Error refused(const std::string& what) {
    Runtime::Log::write(Runtime::Log::Level::error, "AVFoundation", "AVAudioSession",
                        "The audio session refused to " + what + " (ZAVE_AUDIO_SESSION_FAILURE)");
    return {AVAudioSession::errorDomain, AVAudioSession::unspecifiedErrorCode,
            "The audio session could not " + what + "."};
}

} // namespace

std::shared_ptr<AVAudioSession> AVAudioSession::sharedInstance() {
    static const auto session = std::make_shared<AVAudioSession>();
    return session;
}

tl::expected<void, Foundation::Error> AVAudioSession::setCategory(Category category, Mode mode,
                                                                  CategoryOptions options) {
    if (failureSet("category")) return tl::unexpected(refused("set its category"));
    std::lock_guard lock(mutex_);
    category_ = category;
    mode_ = mode;
    options_ = options;
    return {};
}

tl::expected<void, Foundation::Error> AVAudioSession::setActive(bool active, SetActiveOptions) {
    if (failureSet("activation")) return tl::unexpected(refused(active ? "activate" : "deactivate"));
    std::lock_guard lock(mutex_);
    active_ = active;
    return {};
}

AVAudioSession::Category AVAudioSession::category() const {
    std::lock_guard lock(mutex_);
    return category_;
}

AVAudioSession::Mode AVAudioSession::mode() const {
    std::lock_guard lock(mutex_);
    return mode_;
}

AVAudioSession::CategoryOptions AVAudioSession::categoryOptions() const {
    std::lock_guard lock(mutex_);
    return options_;
}

bool AVAudioSession::isActive() const {
    std::lock_guard lock(mutex_);
    return active_;
}

void AVAudioSession::routeDidChange(RouteChangeReason reason) {
    Runtime::Log::write(Runtime::Log::Level::info, "AVFoundation", "AVAudioSession",
                        "Audio route changed (reason " + std::to_string(static_cast<unsigned>(reason)) + ")");
    Foundation::NotificationCenter::defaultCenter().post(AVAudioSessionRouteChangeNotification, shared_from_this(),
                                                         {{AVAudioSessionRouteChangeReasonKey, reason}});
}

} // namespace AVFoundation
