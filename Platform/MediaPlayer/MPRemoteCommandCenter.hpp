#pragma once

#include "Platform/Foundation/System/NSObject.hpp"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace MediaPlayer {

// What a command handler answers (the platform's values).
enum class MPRemoteCommandHandlerStatus {
    success = 0,
    noSuchContent = 100,
    noActionableNowPlayingItem = 110,
    deviceNotFound = 120,
    commandFailed = 200,
};

class MPRemoteCommand;

struct MPRemoteCommandEvent {
    MPRemoteCommand* command = nullptr;
};

// One command of the system's media controls (lock screen, headphones). The
// app adds handlers; the driver presses the command from any thread, and the
// handlers run on that thread in the order they were added.
class MPRemoteCommand {
public:
    using Handler = std::function<MPRemoteCommandHandlerStatus(const MPRemoteCommandEvent&)>;

    explicit MPRemoteCommand(std::string name) : name_(std::move(name)) {}
    MPRemoteCommand(const MPRemoteCommand&) = delete;
    MPRemoteCommand& operator=(const MPRemoteCommand&) = delete;

    const std::string& name() const { return name_; }
    bool isEnabled() const;
    void setEnabled(bool enabled);

    // Adds a handler; the returned token identifies it for removeTarget.
    std::shared_ptr<Foundation::NSObject> addTarget(Handler handler);
    // Removes the handler of `target`, or every handler when it is null.
    void removeTarget(const std::shared_ptr<Foundation::NSObject>& target);
    std::size_t targetCount() const;

    // Driver: the person presses the command. Nothing happens while it is
    // disabled (none); otherwise every handler runs and the answers come back
    // in order (empty when no handler is registered).
    std::optional<std::vector<MPRemoteCommandHandlerStatus>> press();

private:
    struct Target {
        std::shared_ptr<Foundation::NSObject> token;
        std::shared_ptr<const Handler> handler;
    };
    std::string name_;
    mutable std::mutex mutex_;
    bool enabled_ = true;
    std::vector<Target> targets_;
};

// The shared set of remote commands.
class MPRemoteCommandCenter {
public:
    static MPRemoteCommandCenter& shared();

    MPRemoteCommand& playCommand() { return play_; }
    MPRemoteCommand& pauseCommand() { return pause_; }
    MPRemoteCommand& togglePlayPauseCommand() { return toggle_; }

private:
    MPRemoteCommandCenter() = default;
    MPRemoteCommand play_{"play"};
    MPRemoteCommand pause_{"pause"};
    MPRemoteCommand toggle_{"togglePlayPause"};
};

} // namespace MediaPlayer
