/*
 * Keeps the handlers of each remote command and runs them when the command is pressed. A mutex per
 * command guards its enabled flag and handler list, but is not held while handlers run. The
 * commands live in one process-wide center, so handlers stay until they are removed.
 */
#include "Platform/MediaPlayer/MPRemoteCommandCenter.hpp"

#include "Platform/Runtime/Log.hpp"

#include <algorithm>

namespace MediaPlayer {

bool MPRemoteCommand::isEnabled() const {
    std::lock_guard lock(mutex_);
    return enabled_;
}

void MPRemoteCommand::setEnabled(bool enabled) {
    std::lock_guard lock(mutex_);
    enabled_ = enabled;
}

std::shared_ptr<Foundation::NSObject> MPRemoteCommand::addTarget(Handler handler) {
    auto token = std::make_shared<Foundation::NSObject>();
    std::lock_guard lock(mutex_);
    // The handler is shared so that press can keep it alive outside the lock without copying the
    // function.
    targets_.push_back({token, std::make_shared<const Handler>(std::move(handler))});
    return token;
}

void MPRemoteCommand::removeTarget(const std::shared_ptr<Foundation::NSObject>& target) {
    std::lock_guard lock(mutex_);
    if (!target) {
        targets_.clear();
        return;
    }
    // Tokens are compared by identity; an unknown one removes nothing.
    std::erase_if(targets_, [&](const Target& t) { return t.token == target; });
}

std::size_t MPRemoteCommand::targetCount() const {
    std::lock_guard lock(mutex_);
    return targets_.size();
}

std::optional<std::vector<MPRemoteCommandHandlerStatus>> MPRemoteCommand::press() {
    std::vector<std::shared_ptr<const Handler>> handlers;
    {
        std::lock_guard lock(mutex_);
        if (!enabled_) {
            Runtime::Log::write(Runtime::Log::Level::info, "MediaPlayer", "remoteCommand",
                                "Remote command " + name_ + " pressed while disabled");
            return std::nullopt;
        }
        // Handlers run from this copy after the lock is released, so one may add or remove targets
        // on its own command without deadlock. A handler removed meanwhile still runs for this
        // press.
        for (const auto& target : targets_) handlers.push_back(target.handler);
    }
    std::vector<MPRemoteCommandHandlerStatus> answers;
    MPRemoteCommandEvent event{this};
    for (const auto& handler : handlers) answers.push_back((*handler)(event));
    Runtime::Log::write(Runtime::Log::Level::info, "MediaPlayer", "remoteCommand",
                        "Remote command " + name_ + " pressed; " + std::to_string(answers.size()) + " handler(s)");
    return answers;
}

MPRemoteCommandCenter& MPRemoteCommandCenter::shared() {
    static MPRemoteCommandCenter center;
    return center;
}

} // namespace MediaPlayer
