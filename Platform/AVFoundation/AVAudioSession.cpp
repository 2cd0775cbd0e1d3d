/*
 * Remembers the category, mode, options and active flag an app asks for, and announces route
 * changes. Both setters first ask the environment settings whether the call must fail; a refused
 * call is logged, returns an error and leaves the state as it was. A mutex guards the four values,
 * so they can be read and set from different threads.
 */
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

// Whether ZAVE_AUDIO_SESSION_FAILURE names `call`.
bool failureSet(bool Runtime::Settings::AudioSessionFailures::*call) {
    return Runtime::Settings::environment().audioSessionFailures.*call;
}

// The same words go into the log line and the error, so `what` has to read as a verb phrase:
// "activate" gives "The audio session could not activate."
Foundation::Error refused(const std::string& what) {
    Runtime::Log::write(Runtime::Log::Level::error, "AVFoundation", "AVAudioSession",
                        "The audio session refused to " + what + " (ZAVE_AUDIO_SESSION_FAILURE)");
    return {AVAudioSession::errorDomain, AVAudioSession::unspecifiedErrorCode,
            "The audio session could not " + what + "."};
}

} // namespace

std::shared_ptr<AVAudioSession> AVAudioSession::sharedInstance() {
    // The session must be owned by a shared pointer, since routeDidChange hands out
    // shared_from_this().
    static const auto session = std::make_shared<AVAudioSession>();
    return session;
}

tl::expected<void, Foundation::Error> AVAudioSession::setCategory(Category category, Mode mode,
                                                                  CategoryOptions options) {
    if (failureSet(&Runtime::Settings::AudioSessionFailures::category)) return tl::unexpected(refused("set its category"));
    // Category, mode and options change under one lock, but each getter locks separately: reading
    // all three can straddle a change.
    std::lock_guard lock(mutex_);
    category_ = category;
    mode_ = mode;
    options_ = options;
    return {};
}

tl::expected<void, Foundation::Error> AVAudioSession::setActive(bool active, SetActiveOptions) {
    if (failureSet(&Runtime::Settings::AudioSessionFailures::activation)) return tl::unexpected(refused(active ? "activate" : "deactivate"));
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
    // Posted without holding the mutex, so an observer may ask the session for its category or
    // state.
    Foundation::NotificationCenter::defaultCenter().post(AVAudioSessionRouteChangeNotification, shared_from_this(),
                                                         {{AVAudioSessionRouteChangeReasonKey, reason}});
}

} // namespace AVFoundation
