/*
 * Builds the class screen's model as one flat value from the shared app state and the screen's
 * local state. The remote contents supply the sequences and ambient sounds, and the local file
 * paths then tell which sounds can be played from disk. Flags and times are copied last. Nothing
 * is kept between calls, so two results can be compared field by field.
 */
#include "App/UI/Player/Live/LiveVM.hpp"

namespace Player {

std::optional<LiveVM> LiveVM::make(const AppState* state, const LiveLocalState& local) {
    if (!state || !local.zaveClass) return std::nullopt;
    const auto& resources = state->mivell.remoteContents().resources;
    LiveVM vm;
    // Keeps the class's order but drops ids without a resource: for a, b, c with b unknown, the
    // model holds a, c.
    for (const auto& id : local.zaveClass->sequences)
        if (auto found = resources.sequences.find(id); found != resources.sequences.end()) vm.sequences.push_back(found->second);
    vm.sortedAmbientSounds = resources.sortedAmbientSounds;
    vm.selectedAmbientSoundId = state->userData.selectedAmbientSoundId;
    if (vm.selectedAmbientSoundId && !resources.ambientSounds.empty())
        if (auto found = resources.ambientSounds.find(*vm.selectedAmbientSoundId); found != resources.ambientSounds.end())
            vm.selectedAmbientSound = found->second;
    const auto& paths = state->localFileState.paths;
    for (const auto& sound : vm.sortedAmbientSounds)
        if (auto found = paths.find(sound.appDefined.sound.absoluteString()); found != paths.end())
            vm.ambientSoundsAudioLocalPaths[sound.id] = found->second;
    // Reads the map filled just above, so it must come after that loop. A chosen sound without a
    // local path leaves the URL empty.
    if (vm.selectedAmbientSound)
        if (auto found = vm.ambientSoundsAudioLocalPaths.find(vm.selectedAmbientSound->id);
            found != vm.ambientSoundsAudioLocalPaths.end())
            vm.selectedAmbientSoundAudioURL = Foundation::URL::string(found->second);
    const auto& live = state->uiState.live;
    vm.shouldShowControls = live.shouldShowControls;
    vm.voiceOverEnabled = live.voiceOverEnabled;
    vm.videoIsPlaying = live.videoIsPlaying;
    vm.videoIsLoading = local.isVideoLoading;
    vm.videoIsSeeking = local.videoIsSeeking;
    vm.shouldShowQuitClassPopup = live.shouldShowQuitClassPopup;
    vm.shouldShowAmbientSoundPopup = live.shouldShowAmbientSoundPopup;
    vm.shouldShowIntroVideo = live.shouldShowIntroVideo;
    vm.networkStatus = state->environment.reachability;
    vm.hasError = local.hasError;
    vm.shouldShowDebugInfo = state->environment.shouldShowLiveViewDebugInformation;
    vm.shouldLeaveClass = local.shouldLeaveClass;
    // During a seek or drag the sought time is shown, so the handle stays where the user put it
    // instead of following playback.
    vm.displayedVideoTime = local.videoIsSeeking || local.isDraggingSeekbar ? local.soughtVideoTime : local.currentVideoTime;
    vm.totalVideoDuration = local.computedClassDuration ? local.computedClassDuration->seconds() : 0;
    vm.isDraggingSeekbar = local.isDraggingSeekbar;
    vm.sequenceIndexToRestore = local.sequenceIndexToRestore;
    vm.timeInSequenceToRestore = local.timeInSequenceToRestore;
    return vm;
}

} // namespace Player
