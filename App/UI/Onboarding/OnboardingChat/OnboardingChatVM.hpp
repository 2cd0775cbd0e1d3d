#pragma once

#include "App/State/AppState.hpp"
#include "App/UI/Shared/ChatCells/OnboardingBirthYearPickerCell.hpp"
#include "App/UI/Onboarding/ChatCells/OnboardingCourseCells.hpp"
#include "App/UI/Onboarding/ChatCells/OnboardingNameSelectionCell.hpp"
#include "App/UI/Onboarding/ChatCells/OnboardingSelectExperienceCell.hpp"
#include "App/UI/Shared/ChatCells/OnboardingSelectionCell.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

namespace Onboarding {

using Step = Models::OnboardingData::OnboardingState;
using ContentID = Mivell::Models::RemoteContents::ID;
using UIKit::CGFloat;

// The local state of one chat screen: the step it shows (fixed for its life),
// the last text the name field reported and the year on the wheel not yet
// confirmed.
struct OnboardingChatLocalState {
    Step state = Step::coachSelected;
    std::string nameInput;
    std::optional<std::int64_t> birthYear;
    friend bool operator==(const OnboardingChatLocalState&, const OnboardingChatLocalState&) = default;
};

// The number of message positions a step shows: 0, 1, 3, ... 15.
int visibleMessageCount(Step step);
// The position of the newest question of a step (0 at coachSelected, 14 at
// classDurationSet).
int newestQuestionPosition(Step step);
// The step at which the question of a tapped position is answered; none for
// position 14 and above.
std::optional<Step> targetStep(int position);
// The label of a class length: "15'", "30'", "60'".
std::string durationLabel(Models::ClassDuration duration);

// The chat screen's view model, from the app state and the local state.
struct OnboardingChatVM {
    static constexpr int messageCount = 15;
    static constexpr int courseSelectIndex = 11;

    Step state = Step::coachSelected;
    std::string nameInput;
    Backend::Settings::CourseUIName courseUiName = Backend::Settings::CourseUIName::course;
    Models::Coach coach = Models::Coach::firstCoach;
    std::optional<std::string> userName;
    std::optional<Models::OnboardingData::Gender> gender;
    std::optional<std::int64_t> birthYear;
    std::optional<Models::UserLevel> experienceLevel;
    std::optional<bool> classAttended;
    std::optional<ContentID> selectedCourse;
    std::unordered_map<ContentID, CoursePicker::FocusResource> focuses;
    std::optional<Models::ClassDuration> classDuration;
    Models::ClassDuration recommendedClassDuration = Models::ClassDuration::m30;

    // None without a state or without a chosen coach. Without remote settings
    // (never the case once the app is set up) the defaults of a new install
    // apply: courses, and the length computed from the level.
    static std::optional<OnboardingChatVM> make(const AppState* state, const OnboardingChatLocalState& localState);

    std::optional<OnboardingCells::OnboardingMessageCellVM> messageCellModel(int position) const;
    OnboardingCells::OnboardingSelectionCellVM genderCellModel() const;
    OnboardingCells::OnboardingSelectionCellVM classAttendedCellModel() const;
    OnboardingCells::OnboardingSelectionCellVM classDurationCellModel() const;
    OnboardingCells::OnboardingNameSelectionCellVM nameCellModel() const;
    OnboardingCells::OnboardingBirthYearPickerCellVM birthYearCellModel() const;
    OnboardingCells::OnboardingSelectExperienceCellVM experienceCellModel() const;
    OnboardingCells::OnboardingPickCourseCellVM pickCourseCellModel() const;
    OnboardingCells::OnboardingSelectedCourseCellVM selectedCourseCellModel() const;

    // Whether a saved answer came or went, the typed name or the wheel's year
    // changed, or the wording; true without an older model.
    bool answersChanged(const std::optional<OnboardingChatVM>& older) const;

    friend bool operator==(const OnboardingChatVM&, const OnboardingChatVM&) = default;
};

// The recommended length for the remote setting and the saved level.
Models::ClassDuration recommendedDuration(Backend::Settings::RecommendedOnboardingDurationType setting,
                                          std::optional<Models::UserLevel> level);

} // namespace Onboarding
