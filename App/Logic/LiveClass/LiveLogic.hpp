#pragma once

#include "App/Logic/Shell/Screen.hpp"
#include "App/State/AppState.hpp"
#include "Platform/Vornic/Dispatchable.hpp"

#include <cstdint>
#include <optional>
#include <string_view>

// Playing a class: the class screen's flags, the user's ambient sound, the
// position saved for resuming, and quitting into the feedback.
namespace LiveLogic {

inline constexpr std::string_view routeID = toString(Screen::live);

// How a class ended: played to its end, quit, or quit and counted as done.
enum class ClassQuitType { completed, unfinished, markedAsComplete };

// What the class screen starts from: the class and, when resuming, where.
struct LiveViewContext {
    Models::ZaveClass zaveClass;
    std::optional<std::int64_t> sequenceIndexToRestore;
    std::optional<double> timeInSequenceToRestore;
};

// Fresh live flags, the saved position started or kept, the class screen
// shown, then the ambient sounds' download started.
struct GoToLiveView final : Vornic::ReturningSideEffect<void> {
    GoToLiveView(Models::ZaveClass zaveClass, Models::ClassType classType,
                 std::optional<std::int64_t> sequenceIndexToRestore = std::nullopt,
                 std::optional<double> timeInSequenceToRestore = std::nullopt)
        : zaveClass(std::move(zaveClass)), classType(classType), sequenceIndexToRestore(sequenceIndexToRestore),
          timeInSequenceToRestore(timeInSequenceToRestore) {}
    Models::ZaveClass zaveClass;
    Models::ClassType classType;
    std::optional<std::int64_t> sequenceIndexToRestore;
    std::optional<double> timeInSequenceToRestore;
    tl::expected<void, Foundation::Error> sideEffect(const Vornic::AnySideEffectContext& context) const override;
};

// Plays the saved class from its saved position; nothing when none is saved.
struct ResumeUnfinishedClass final : Vornic::ReturningSideEffect<void> {
    tl::expected<void, Foundation::Error> sideEffect(const Vornic::AnySideEffectContext& context) const override;
};

// Pauses, then opens the feedback with the same fields.
struct QuitClass final : Vornic::ReturningSideEffect<void> {
    QuitClass(std::optional<Models::ContentID> sequenceId, double timeLeft, double maxTimeReached,
              ClassQuitType classQuitType, bool isResumed)
        : sequenceId(std::move(sequenceId)), timeLeft(timeLeft), maxTimeReached(maxTimeReached),
          classQuitType(classQuitType), isResumed(isResumed) {}
    std::optional<Models::ContentID> sequenceId;
    double timeLeft;
    double maxTimeReached;
    ClassQuitType classQuitType;
    bool isResumed;
    tl::expected<void, Foundation::Error> sideEffect(const Vornic::AnySideEffectContext& context) const override;
};

struct CloseIntroVideo final : Vornic::ReturningSideEffect<void> {
    tl::expected<void, Foundation::Error> sideEffect(const Vornic::AnySideEffectContext& context) const override;
};

struct PlayVideo final : Vornic::StateUpdater<AppState> {
    void updateState(AppState& state) const override { state.uiState.live.videoIsPlaying = true; }
};

struct PauseVideo final : Vornic::StateUpdater<AppState> {
    void updateState(AppState& state) const override { state.uiState.live.videoIsPlaying = false; }
};

// Showing the popup remembers whether the video played and pauses it; hiding
// it restores exactly that.
struct ShowQuitClassPopup final : Vornic::StateUpdater<AppState> {
    explicit ShowQuitClassPopup(bool shouldShow) : shouldShow(shouldShow) {}
    bool shouldShow;
    void updateState(AppState& state) const override;
};

// A request to hide the controls while a popup is open is ignored.
struct SetControlsStatus final : Vornic::StateUpdater<AppState> {
    explicit SetControlsStatus(bool shouldShow) : shouldShow(shouldShow) {}
    bool shouldShow;
    void updateState(AppState& state) const override;
};

struct SetAmbientSoundPopupStatus final : Vornic::StateUpdater<AppState> {
    explicit SetAmbientSoundPopupStatus(bool shouldShow) : shouldShow(shouldShow) {}
    bool shouldShow;
    void updateState(AppState& state) const override { state.uiState.live.shouldShowAmbientSoundPopup = shouldShow; }
};

struct SetLiveViewVisibility final : Vornic::StateUpdater<AppState> {
    explicit SetLiveViewVisibility(bool isShown) : isShown(isShown) {}
    bool isShown;
    void updateState(AppState& state) const override { state.uiState.live.isLiveViewShown = isShown; }
};

struct SetVoiceOverEnabled final : Vornic::StateUpdater<AppState> {
    explicit SetVoiceOverEnabled(bool voiceOverEnabled) : voiceOverEnabled(voiceOverEnabled) {}
    bool voiceOverEnabled;
    void updateState(AppState& state) const override { state.uiState.live.voiceOverEnabled = voiceOverEnabled; }
};

// The user's ambient sound (none: no sound), kept with the user data.
struct SelectAmbientSound final : Vornic::StateUpdater<AppState> {
    explicit SelectAmbientSound(std::optional<Models::ContentID> ambientSoundId)
        : ambientSoundId(std::move(ambientSoundId)) {}
    std::optional<Models::ContentID> ambientSoundId;
    void updateState(AppState& state) const override { state.userData.selectedAmbientSoundId = ambientSoundId; }
};

// Moves the saved position. A report from another class than the saved one
// (`playedClass`, when given), or a position the class does not have, is ignored.
struct UpdateLiveVideoTime final : Vornic::StateUpdater<AppState> {
    UpdateLiveVideoTime(double time, std::int64_t sequenceIndex,
                        std::optional<Models::ZaveClass> playedClass = std::nullopt)
        : time(time), sequenceIndex(sequenceIndex), playedClass(std::move(playedClass)) {}
    double time;
    std::int64_t sequenceIndex;
    std::optional<Models::ZaveClass> playedClass;
    void updateState(AppState& state) const override;
};

struct ClearRestorableClassState final : Vornic::StateUpdater<AppState> {
    void updateState(AppState& state) const override { state.restorableClassState.reset(); }
};

struct ResetLiveState final : Vornic::StateUpdater<AppState> {
    void updateState(AppState& state) const override { state.uiState.live = UIState::LiveState{}; }
};

// Saves the class at its start; a class without sequences leaves any earlier
// saved class in place.
struct InitializeRestorableClassState final : Vornic::StateUpdater<AppState> {
    InitializeRestorableClassState(Models::ZaveClass zaveClass, Models::ClassType classType)
        : zaveClass(std::move(zaveClass)), classType(classType) {}
    Models::ZaveClass zaveClass;
    Models::ClassType classType;
    void updateState(AppState& state) const override;
};

// Points the class details at the resumed class again.
struct RestoreClassDetails final : Vornic::StateUpdater<AppState> {
    RestoreClassDetails(Models::ZaveClass zaveClass, Models::ClassType classType)
        : zaveClass(std::move(zaveClass)), classType(classType) {}
    Models::ZaveClass zaveClass;
    Models::ClassType classType;
    void updateState(AppState& state) const override {
        state.uiState.classDetail.currentClassType = UIState::ClassDetailState::ClassType::restored(classType, zaveClass);
    }
};

struct SetIntroVideoVisibility final : Vornic::StateUpdater<AppState> {
    explicit SetIntroVideoVisibility(bool shouldShow) : shouldShow(shouldShow) {}
    bool shouldShow;
    void updateState(AppState& state) const override { state.uiState.live.shouldShowIntroVideo = shouldShow; }
};

} // namespace LiveLogic
