#pragma once

#include "App/State/AppState.hpp"
#include "Mornel/Sources/Core/LateInit.hpp"
#include "Platform/Foundation/System/NSObject.hpp"
#include "Platform/MediaPlayer/MPNowPlayingInfoCenter.hpp"
#include "Platform/Vornic/Dispatchable.hpp"
#include "Platform/Vornic/SideEffectContext.hpp"

#include <any>
#include <functional>
#include <memory>

// The lock screen's media controls for the class: now-playing information
// and the remote play and pause commands.
class BackgroundAudioManager {
public:
    virtual ~BackgroundAudioManager() = default;
    virtual void setupNowPlayingInfo() = 0;
    virtual void addRemoteCommandTargets() = 0;
    virtual void removeRemoteCommandTargets() = 0;
};

class ZaveBackgroundAudioManager : public BackgroundAudioManager,
                                   public std::enable_shared_from_this<ZaveBackgroundAudioManager> {
public:
    using AnyDispatch = std::function<void(Vornic::DispatchablePtr)>;
    using GetAppState = std::function<AppState()>;

    Mornel::LateInit<AnyDispatch> anyDispatch;
    Mornel::LateInit<GetAppState> getAppState;
    std::shared_ptr<Foundation::NSObject> playCommandTarget;
    std::shared_ptr<Foundation::NSObject> pauseCommandTarget;

    // The artwork, and the playback state stopped.
    void setupNowPlayingInfo() override;
    void addRemoteCommandTargets() override;
    void removeRemoteCommandTargets() override;

    // The artwork entry (a 600 × 600 crop of "commandCenterIcon" for any size
    // asked, decoded when asked for), or nothing without that image.
    static MediaPlayer::MPNowPlayingInfoCenter::Info nowPlayingInfo();
};

// What a store's dependencies give the background-audio logic.
struct BackgroundAudioManagerProvider {
    virtual ~BackgroundAudioManagerProvider() = default;
    virtual const std::shared_ptr<ZaveBackgroundAudioManager>& backgroundAudioManager() const = 0;
};

namespace BackgroundAudioLogic {

// Publishes the class's playing state on the lock screen, and adds or
// withdraws the remote commands, after the class screen shows or hides or its
// video starts or stops.
struct UpdatePlaybackState final : Vornic::ReturningSideEffect<void> {
    explicit UpdatePlaybackState(bool oldIsLiveViewShown) : oldIsLiveViewShown(oldIsLiveViewShown) {}
    bool oldIsLiveViewShown;

    // Whether a change from `old` to `now` calls for the action.
    static bool isRelevantChange(const AppState& old, const AppState& now);
    // The action for a change; none when the state before is not the app's.
    static std::optional<UpdatePlaybackState> make(const Vornic::AnyState& old);

    tl::expected<void, Foundation::Error> sideEffect(const Vornic::AnySideEffectContext& context) const override;
};

} // namespace BackgroundAudioLogic
