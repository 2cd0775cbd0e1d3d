#include "App/State/UIState.hpp"

#include "App/State/AppState.hpp"
#include "Platform/Runtime/RawTextTable.hpp"

namespace {
constexpr std::pair<UIState::PosesState::MasteringStatus, std::string_view> masteringStatusTexts[] = {
    {UIState::PosesState::MasteringStatus::notMastered, "notMastered"},
    {UIState::PosesState::MasteringStatus::mastered, "mastered"},
};
} // namespace

UIState::ClassDetailState::ClassType UIState::ClassDetailState::ClassType::restored(Models::ClassType classType,
                                                                                    Models::ZaveClass zaveClass) {
    switch (classType) {
    case Models::ClassType::course: return course();
    case Models::ClassType::daily: return daily(std::move(zaveClass));
    case Models::ClassType::free: return free(std::move(zaveClass));
    }
    return course();
}

std::optional<Models::ZaveClass> UIState::ClassDetailState::ClassType::zaveClass(const AppState& state) const {
    if (const auto* daily = std::get_if<Daily>(&value)) return daily->zaveClass;
    if (const auto* free = std::get_if<Free>(&value)) return free->zaveClass;
    const auto* course = state.userData.courses->currentStartedCourse();
    if (!course) return std::nullopt;
    const auto* next = course->nextClass();
    if (!next) return std::nullopt;
    return *next;
}

bool UIState::playbackStateChanged(const UIState& previous, const UIState& next) {
    return previous.live.videoIsPlaying != next.live.videoIsPlaying ||
           previous.live.isLiveViewShown != next.live.isLiveViewShown;
}

std::string_view toString(UIState::PosesState::MasteringStatus status) { return Runtime::toRawText(masteringStatusTexts, status); }

std::optional<UIState::PosesState::MasteringStatus> masteringStatusFromString(std::string_view text) {
    return Runtime::fromRawText(masteringStatusTexts, text);
}
