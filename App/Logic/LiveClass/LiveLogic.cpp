/*
 * Takes a class from opening to leaving by dispatching smaller actions in a fixed order, stopping
 * at the first awaited one that fails. Resuming uses the same entry as a fresh start, with the
 * saved position added. The popup, controls and playback flags share uiState.live, which is reset
 * on entry, while the resume position sits in restorableClassState and survives that reset.
 */
#include "App/Logic/LiveClass/LiveLogic.hpp"

#include "App/Logic/ClassFeedback/ClassFeedbackLogic.hpp"
#include "App/Logic/Downloads/DownloadLogic.hpp"
#include "App/Logic/LogicDependencies.hpp"
#include "Platform/Sardel/Navigation.hpp"

namespace LiveLogic {

using LogicSupport::waitFor;

tl::expected<void, Foundation::Error> GoToLiveView::sideEffect(const Vornic::AnySideEffectContext& context) const {
    if (auto reset = waitFor(context.dispatch(ResetLiveState())); !reset) return reset;
    LiveViewContext screen{zaveClass, std::nullopt, std::nullopt};
    // Both values are needed to resume. With sequence index 3 but no time, the class is treated as
    // new and the saved position starts over.
    if (!sequenceIndexToRestore || !timeInSequenceToRestore) {
        if (auto saved = waitFor(context.dispatch(InitializeRestorableClassState(zaveClass, classType))); !saved)
            return saved;
    } else {
        // This branch does not touch restorableClassState, so the saved position stays in place
        // while the class resumes.
        if (auto restored = waitFor(context.dispatch(RestoreClassDetails(zaveClass, classType))); !restored)
            return restored;
        screen.sequenceIndexToRestore = sequenceIndexToRestore;
        screen.timeInSequenceToRestore = timeInSequenceToRestore;
    }
    if (auto shown = waitFor(context.dispatch(Sardel::Show(std::string(routeID), true, std::move(screen)))); !shown)
        return shown;
    // Not awaited, so opening the class neither waits for the download request nor fails with it.
    context.dispatch(DownloadLogic::DownloadAmbientSoundsIfNeeded());
    return {};
}

tl::expected<void, Foundation::Error> ResumeUnfinishedClass::sideEffect(
    const Vornic::AnySideEffectContext& context) const {
    const auto state = LogicSupport::appState(context);
    if (!state->restorableClassState) return {};
    const auto& saved = *state->restorableClassState;
    return waitFor(context.dispatch(
        GoToLiveView(saved.unfinishedClass, saved.classType, saved.currentSequenceIndex, saved.currentTimeInSequence)));
}

tl::expected<void, Foundation::Error> QuitClass::sideEffect(const Vornic::AnySideEffectContext& context) const {
    // Playback stops before the feedback opens; if pausing fails, the feedback is not opened.
    if (auto paused = waitFor(context.dispatch(PauseVideo())); !paused) return paused;
    return waitFor(context.dispatch(
        ClassFeedbackLogic::GoToClassFeedback(sequenceId, timeLeft, maxTimeReached, classQuitType, isResumed)));
}

tl::expected<void, Foundation::Error> CloseIntroVideo::sideEffect(const Vornic::AnySideEffectContext& context) const {
    if (auto hidden = waitFor(context.dispatch(SetIntroVideoVisibility(false))); !hidden) return hidden;
    return waitFor(context.dispatch(PlayVideo()));
}

void ShowQuitClassPopup::updateState(AppState& state) const {
    auto& live = state.uiState.live;
    live.shouldShowQuitClassPopup = shouldShow;
    if (shouldShow) {
        // Must come before the pause. A playing video gives true here and false below, and hiding
        // the popup then puts true back; in the other order it would stay paused.
        live.videoWasPlayingBeforePopup = live.videoIsPlaying;
        live.videoIsPlaying = false;
    } else {
        live.videoIsPlaying = live.videoWasPlayingBeforePopup;
    }
}

void SetControlsStatus::updateState(AppState& state) const {
    auto& live = state.uiState.live;
    if (!shouldShow && (live.shouldShowQuitClassPopup || live.shouldShowAmbientSoundPopup)) return;
    live.shouldShowControls = shouldShow;
}

void UpdateLiveVideoTime::updateState(AppState& state) const {
    if (!state.restorableClassState) return;
    // Without `playedClass` the report is taken to be about whichever class is saved.
    if (playedClass && *playedClass != state.restorableClassState->unfinishedClass) return;
    state.restorableClassState->updatePosition(sequenceIndex, time);
}

void InitializeRestorableClassState::updateState(AppState& state) const {
    if (auto saved = RestorableClassState::make(zaveClass, classType)) state.restorableClassState = std::move(*saved);
}

} // namespace LiveLogic
