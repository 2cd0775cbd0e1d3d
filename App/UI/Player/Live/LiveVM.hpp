/*
 * Holds by value what the class screen draws, so a model can still be compared with its successor
 * after the states have moved on. A default-built value describes a screen that is loading, with
 * controls hidden, the intro shown and reachability unknown.
 */
#pragma once

#include "App/State/AppState.hpp"
#include "App/UI/Player/Live/LiveAmbientSound.hpp"
#include "App/UI/Player/Live/LiveLS.hpp"
#include "App/UI/Player/LiveStreaming/LiveStreamingView.hpp"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace Player {

// The class screen's model, from the app state and the screen's own state.
struct LiveVM {
    std::vector<SequenceResource> sequences;
    std::vector<AmbientSoundResource> sortedAmbientSounds;
    // Copied from the user data as it is, so it can be set while selectedAmbientSound is empty
    // because no such resource was found.
    std::optional<Models::ContentID> selectedAmbientSoundId;
    std::optional<AmbientSoundResource> selectedAmbientSound;
    std::optional<Foundation::URL> selectedAmbientSoundAudioURL;
    // Keyed by sound id; a sound without an entry has no known local file.
    std::map<Models::ContentID, std::string> ambientSoundsAudioLocalPaths;
    bool shouldShowControls = false;
    bool voiceOverEnabled = true;
    bool videoIsPlaying = false;
    bool videoIsLoading = true;
    bool videoIsSeeking = false;
    bool shouldShowQuitClassPopup = false;
    bool shouldShowAmbientSoundPopup = false;
    bool shouldShowIntroVideo = true;
    AppState::ReachabilityStatus networkStatus = AppState::ReachabilityStatus::unknown;
    bool hasError = false;
    bool shouldShowDebugInfo = false;
    bool shouldLeaveClass = false;
    double displayedVideoTime = 0;
    // In seconds, and 0 until the class's duration has been computed.
    double totalVideoDuration = 0;
    bool isDraggingSeekbar = false;
    std::optional<std::int64_t> sequenceIndexToRestore;
    std::optional<double> timeInSequenceToRestore;

    // None without a state or a class.
    static std::optional<LiveVM> make(const AppState* state, const LiveLocalState& localState);
};

} // namespace Player
