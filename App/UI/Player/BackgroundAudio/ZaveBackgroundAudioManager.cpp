/*
 * Connects the class video with the system's media controls in both directions. Outwards,
 * UpdatePlaybackState reads the app state and writes the now-playing information and playback
 * state to the shared center. Inwards, the play and pause handlers check the app state against
 * that published playback state, then dispatch an action instead of touching a player. The
 * manager's dispatch and state closures have to be set before a command arrives.
 */
#include "App/UI/Player/BackgroundAudio/ZaveBackgroundAudioManager.hpp"

#include "App/Logic/LiveClass/LiveLogic.hpp"
#include "App/Resources/VeveZoderidiv.hpp"
#include "App/Shared/Components/ImageAssets.hpp"
#include "Mornel/Sources/UIKit/UIImageExtensions.hpp"
#include "Platform/MediaPlayer/MPRemoteCommandCenter.hpp"
#include "Platform/UIKit/Drawing/NamedImageSize.hpp"

using MediaPlayer::MPNowPlayingInfoCenter;
using MediaPlayer::MPNowPlayingPlaybackState;
using MediaPlayer::MPRemoteCommandCenter;
using MediaPlayer::MPRemoteCommandHandlerStatus;

// Without the named image the result is an empty dictionary, which setupNowPlayingInfo and the
// side effect still publish. The closure runs on request, so it looks the image up again and can
// return null even though the size was found.
MPNowPlayingInfoCenter::Info ZaveBackgroundAudioManager::nowPlayingInfo() {
    MPNowPlayingInfoCenter::Info info;
    // Set up at launch, shown only once a class plays: the picture is decoded
    // when the display first asks for it, its size read from the file's header.
    const auto size = UIKit::sizeOfNamedImage(Assets::commandCenterIcon.name, VeveZoderidiv::bundle());
    if (!size) return info;
    info[MediaPlayer::MPMediaItemPropertyArtwork] =
        std::make_shared<MediaPlayer::MPMediaItemArtwork>(*size, [](UIKit::CGSize) -> std::shared_ptr<UIKit::UIImage> {
            auto image = imageForAsset(Assets::commandCenterIcon);
            return image ? Mornel::cropped(image, {600, 600}) : nullptr;
        });
    return info;
}

// The stopped state matters to the handlers: play requires paused and pause requires playing, so
// both commands fail until UpdatePlaybackState publishes one of those.
void ZaveBackgroundAudioManager::setupNowPlayingInfo() {
    auto& center = MPNowPlayingInfoCenter::defaultCenter();
    center.setNowPlayingInfo(nowPlayingInfo());
    center.setPlaybackState(MPNowPlayingPlaybackState::stopped);
}

void ZaveBackgroundAudioManager::addRemoteCommandTargets() {
    auto& commands = MPRemoteCommandCenter::shared();
    commands.playCommand().setEnabled(true);
    commands.pauseCommand().setEnabled(true);
    // The shared command center keeps the handlers, so a strong capture would keep the manager
    // alive with them. weak_from_this gives an empty pointer unless a shared_ptr owns the manager,
    // and the commands would then fail.
    std::weak_ptr<ZaveBackgroundAudioManager> weak = weak_from_this();
    playCommandTarget = commands.playCommand().addTarget([weak](const MediaPlayer::MPRemoteCommandEvent&) {
        auto self = weak.lock();
        if (!self) return MPRemoteCommandHandlerStatus::commandFailed;
        // Both sources must agree that the video is paused. If the app state already says playing
        // while the center still says paused, a second play is refused.
        if (self->getAppState.wrappedValue()().uiState.live.videoIsPlaying) return MPRemoteCommandHandlerStatus::commandFailed;
        if (MPNowPlayingInfoCenter::defaultCenter().playbackState() != MPNowPlayingPlaybackState::paused)
            return MPRemoteCommandHandlerStatus::commandFailed;
        // Success means that the action was dispatched, not that playback has begun.
        self->anyDispatch.wrappedValue()(std::make_shared<LiveLogic::PlayVideo>());
        return MPRemoteCommandHandlerStatus::success;
    });
    pauseCommandTarget = commands.pauseCommand().addTarget([weak](const MediaPlayer::MPRemoteCommandEvent&) {
        auto self = weak.lock();
        if (!self) return MPRemoteCommandHandlerStatus::commandFailed;
        // Pause needs the opposite pair: videoIsPlaying true and the center at playing.
        if (!self->getAppState.wrappedValue()().uiState.live.videoIsPlaying ||
            MPNowPlayingInfoCenter::defaultCenter().playbackState() != MPNowPlayingPlaybackState::playing)
            return MPRemoteCommandHandlerStatus::commandFailed;
        self->anyDispatch.wrappedValue()(std::make_shared<LiveLogic::PauseVideo>());
        return MPRemoteCommandHandlerStatus::success;
    });
}

// Each field is cleared as its target is removed, so a second call finds null and skips the
// removal.
void ZaveBackgroundAudioManager::removeRemoteCommandTargets() {
    auto& commands = MPRemoteCommandCenter::shared();
    commands.playCommand().setEnabled(false);
    commands.pauseCommand().setEnabled(false);
    // An empty field would remove every handler of the command: only ours go.
    if (playCommandTarget) commands.playCommand().removeTarget(std::exchange(playCommandTarget, nullptr));
    if (pauseCommandTarget) commands.pauseCommand().removeTarget(std::exchange(pauseCommandTarget, nullptr));
}

namespace BackgroundAudioLogic {

bool UpdatePlaybackState::isRelevantChange(const AppState& old, const AppState& now) {
    return old.uiState.live.videoIsPlaying != now.uiState.live.videoIsPlaying ||
           old.uiState.live.isLiveViewShown != now.uiState.live.isLiveViewShown;
}

// Only the earlier visibility is kept: sideEffect reads the current values from its context and
// needs the old one just to detect the moment of showing.
std::optional<UpdatePlaybackState> UpdatePlaybackState::make(const Vornic::AnyState& old) {
    auto state = Vornic::stateAs<AppState>(old);
    if (!state) return std::nullopt;
    return UpdatePlaybackState(state->uiState.live.isLiveViewShown);
}

tl::expected<void, Foundation::Error> UpdatePlaybackState::sideEffect(const Vornic::AnySideEffectContext& context) const {
    auto provider = std::dynamic_pointer_cast<BackgroundAudioManagerProvider>(context.anyDependencies());
    if (!provider || !provider->backgroundAudioManager())
        return tl::unexpected(Foundation::Error("BackgroundAudioLogic", 1, "No background audio manager"));
    auto& manager = *provider->backgroundAudioManager();
    auto state = Vornic::stateAs<AppState>(context.getAnyState());
    if (!state) return tl::unexpected(Foundation::Error("BackgroundAudioLogic", 2, "No app state"));
    auto info = ZaveBackgroundAudioManager::nowPlayingInfo();
    const bool shown = state->uiState.live.isLiveViewShown;
    const bool playing = state->uiState.live.videoIsPlaying;
    // Targets are added only on the change from hidden to shown. Pausing the video on a screen
    // already shown arrives with old true and shown true, so no second pair of handlers is
    // registered.
    if (!oldIsLiveViewShown && shown) manager.addRemoteCommandTargets();
    auto& center = MPNowPlayingInfoCenter::defaultCenter();
    // Shown without playing publishes paused, and playing publishes playing whether shown or
    // hidden. Only hidden and not playing clears the information and withdraws the commands.
    if (shown || playing) {
        center.setNowPlayingInfo(std::move(info));
        center.setPlaybackState(playing ? MPNowPlayingPlaybackState::playing : MPNowPlayingPlaybackState::paused);
    } else {
        center.setNowPlayingInfo(std::nullopt);
        manager.removeRemoteCommandTargets();
    }
    return {};
}

} // namespace BackgroundAudioLogic
