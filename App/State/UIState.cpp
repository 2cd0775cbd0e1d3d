/*
 * Resolves which class a details or feedback flow is about, and detects interface changes that
 * matter to background audio. Daily and free flows carry their class, as does a resumed course
 * class; an ordinary course flow carries none and is looked up in the app state at each call, so
 * its answer can change as the course advances.
 */
#include "App/State/UIState.hpp"

#include "App/State/AppState.hpp"
#include "Platform/Runtime/RawTextTable.hpp"

namespace {
// One table serves both directions, toString and masteringStatusFromString, so the two cannot
// disagree about a text.
constexpr std::pair<UIState::PosesState::MasteringStatus, std::string_view> masteringStatusTexts[] = {
    {UIState::PosesState::MasteringStatus::notMastered, "notMastered"},
    {UIState::PosesState::MasteringStatus::mastered, "mastered"},
};
} // namespace

UIState::ClassDetailState::ClassType UIState::ClassDetailState::ClassType::restored(Models::ClassType classType,
                                                                                    Models::ZaveClass zaveClass) {
    switch (classType) {
    case Models::ClassType::course: return {Course{std::move(zaveClass)}};
    case Models::ClassType::daily: return daily(std::move(zaveClass));
    case Models::ClassType::free: return free(std::move(zaveClass));
    }
    // Reached only by a value outside the three cases, which is then treated as a course class.
    return {Course{std::move(zaveClass)}};
}

std::optional<Models::ZaveClass> UIState::ClassDetailState::ClassType::zaveClass(const AppState& state) const {
    if (const auto* daily = std::get_if<Daily>(&value)) return *daily->zaveClass;
    if (const auto* free = std::get_if<Free>(&value)) return *free->zaveClass;
    // The first * opens the optional, the second the CopyOnWrite. This test must precede the
    // lookup, or a resumed class would be replaced by the current course's next one.
    if (const auto& resumed = std::get<Course>(value).resumedClass) return **resumed;
    const auto* course = state.userData.courses->currentStartedCourse();
    if (!course) return std::nullopt;
    const auto* next = course->nextClass();
    if (!next) return std::nullopt;
    return *next;
}

std::optional<Models::ContentID> UIState::ClassDetailState::ClassType::courseFocusId(const AppState& state) const {
    const auto* course = std::get_if<Course>(&value);
    if (!course) return std::nullopt;
    // The focus comes from the resumed class itself, so switching the current course meanwhile
    // does not move it to another course.
    if (course->resumedClass) return (*course->resumedClass)->focusId;
    return state.userData.courses->currentCourseFocusId;
}

bool UIState::playbackStateChanged(const UIState& previous, const UIState& next) {
    return previous.live.videoIsPlaying != next.live.videoIsPlaying ||
           previous.live.isLiveViewShown != next.live.isLiveViewShown;
}

std::string_view toString(UIState::PosesState::MasteringStatus status) { return Runtime::toRawText(masteringStatusTexts, status); }

std::optional<UIState::PosesState::MasteringStatus> masteringStatusFromString(std::string_view text) {
    return Runtime::fromRawText(masteringStatusTexts, text);
}
