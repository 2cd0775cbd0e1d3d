#pragma once

#include "App/Logic/Shell/Screen.hpp"
#include "App/State/AppState.hpp"
#include "Platform/Vornic/Dispatchable.hpp"

#include <cstdint>
#include <string_view>
#include <variant>

// The course picker: its screens, starting, resuming and re-timing a course,
// and the coach's confirmation before leaving an unfinished course.
namespace CoursePickerLogic {

inline constexpr std::string_view routeID = toString(Screen::coursePicker);
inline constexpr std::string_view detailRouteID = toString(Screen::coursePickerDetail);
inline constexpr std::string_view cardDetailRouteID = toString(Screen::cardDetail);

using FocusResource = Mivell::Resource<Models::Focus>;

// One course's card in the picker.
struct CardType {
    enum class Kind { course, activeCourse, completedCourse, startedCourse };
    Kind kind = Kind::course;
    FocusResource focus;
    std::int64_t level = 1;
    // Progress percentage of active and started courses.
    double progress = 0;
};

// What the card detail starts from.
struct CardDetailContext {
    FocusResource focus;
    std::int64_t level;
    double actionButtonBottomInset;
};

struct GoToView final : Vornic::ReturningSideEffect<void> {
    tl::expected<void, Foundation::Error> sideEffect(const Vornic::AnySideEffectContext& context) const override;
};
struct HideView final : Vornic::ReturningSideEffect<void> {
    tl::expected<void, Foundation::Error> sideEffect(const Vornic::AnySideEffectContext& context) const override;
};
// A completed course's card shows nothing.
struct GoToDetailView final : Vornic::ReturningSideEffect<void> {
    explicit GoToDetailView(CardType courseToShow) : courseToShow(std::move(courseToShow)) {}
    CardType courseToShow;
    tl::expected<void, Foundation::Error> sideEffect(const Vornic::AnySideEffectContext& context) const override;
};
struct ShowCardDetailView final : Vornic::ReturningSideEffect<void> {
    ShowCardDetailView(FocusResource focus, std::int64_t level, double actionButtonBottomInset)
        : focus(std::move(focus)), level(level), actionButtonBottomInset(actionButtonBottomInset) {}
    FocusResource focus;
    std::int64_t level;
    double actionButtonBottomInset;
    tl::expected<void, Foundation::Error> sideEffect(const Vornic::AnySideEffectContext& context) const override;
};
struct HideCardDetailView final : Vornic::ReturningSideEffect<void> {
    tl::expected<void, Foundation::Error> sideEffect(const Vornic::AnySideEffectContext& context) const override;
};
struct UserDidRequestBack final : Vornic::ReturningSideEffect<void> {
    tl::expected<void, Foundation::Error> sideEffect(const Vornic::AnySideEffectContext& context) const override;
};

// Confirms at once, or first asks the coach when an unfinished course is left.
struct ShowPickerConfirmation final : Vornic::ReturningSideEffect<void> {
    ShowPickerConfirmation(FocusResource newFocus, Vornic::DispatchablePtr confirmDispatchable)
        : newFocus(std::move(newFocus)), confirmDispatchable(std::move(confirmDispatchable)) {}
    FocusResource newFocus;
    Vornic::DispatchablePtr confirmDispatchable;
    tl::expected<void, Foundation::Error> sideEffect(const Vornic::AnySideEffectContext& context) const override;
};

struct StartNewCourse final : Vornic::ReturningSideEffect<void> {
    StartNewCourse(Models::ContentID newFocusID, Models::ClassDuration newDuration)
        : newFocusID(std::move(newFocusID)), newDuration(newDuration) {}
    Models::ContentID newFocusID;
    Models::ClassDuration newDuration;
    tl::expected<void, Foundation::Error> sideEffect(const Vornic::AnySideEffectContext& context) const override;
};
struct ResumeCourse final : Vornic::ReturningSideEffect<void> {
    ResumeCourse(Models::ContentID focusID, Models::ClassDuration duration) : focusID(std::move(focusID)), duration(duration) {}
    Models::ContentID focusID;
    Models::ClassDuration duration;
    tl::expected<void, Foundation::Error> sideEffect(const Vornic::AnySideEffectContext& context) const override;
};
struct UpdateCurrentCourseDuration final : Vornic::ReturningSideEffect<void> {
    explicit UpdateCurrentCourseDuration(Models::ClassDuration newDuration) : newDuration(newDuration) {}
    Models::ClassDuration newDuration;
    tl::expected<void, Foundation::Error> sideEffect(const Vornic::AnySideEffectContext& context) const override;
};

// Starts a run of the course and makes it current. A course with an
// unfinished run is not restarted: that run becomes current as it is.
struct UpdateStartedCourseIfNeeded final : Vornic::StateUpdater<AppState> {
    UpdateStartedCourseIfNeeded(Models::ContentID newFocusID, Models::ClassDuration newDuration)
        : newFocusID(std::move(newFocusID)), newDuration(newDuration) {}
    Models::ContentID newFocusID;
    Models::ClassDuration newDuration;
    void updateState(AppState& state) const override;
};
// Makes a started course current with this length (its next class dropped when
// the length changes). A course never started is logged and changes nothing.
struct UpdateDuration final : Vornic::StateUpdater<AppState> {
    UpdateDuration(Models::ContentID focusID, Models::ClassDuration duration) : focusID(std::move(focusID)), duration(duration) {}
    Models::ContentID focusID;
    Models::ClassDuration duration;
    void updateState(AppState& state) const override;
};
struct UpdateClassDuration final : Vornic::StateUpdater<AppState> {
    explicit UpdateClassDuration(Models::ClassDuration newDuration) : newDuration(newDuration) {}
    Models::ClassDuration newDuration;
    void updateState(AppState& state) const override;
};

} // namespace CoursePickerLogic
