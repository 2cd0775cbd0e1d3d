/*
 * Turns the stored answers, the remote contents and the screen's local state into the model of one
 * chat step, and derives the cell models from it. Messages are numbered in pairs, with a question
 * at an even position and its answer at the next odd one, and the helpers that map between steps
 * and positions rest on that numbering. The make function gathers the values once; the cell
 * functions then read the model alone, so they can be called in any order.
 */
#include "App/UI/Onboarding/OnboardingChat/OnboardingChatVM.hpp"

#include "App/Resources/Localizable.hpp"

#include <algorithm>

namespace Onboarding {

namespace {

std::string genderText(Models::OnboardingData::Gender gender) {
    return gender == Models::OnboardingData::Gender::female ? Localizable::Onboarding::UserInfo::female()
                                                            : Localizable::Onboarding::UserInfo::male();
}

std::string levelText(Models::UserLevel level) {
    switch (level) {
    case Models::UserLevel::beginner:
        return Localizable::Onboarding::beginner();
    case Models::UserLevel::intermediate:
        return Localizable::Onboarding::intermediate();
    case Models::UserLevel::advanced:
        break;
    }
    // Advanced leaves the switch and is returned here, so the function has a result on every path.
    return Localizable::Onboarding::advanced();
}

std::string yesNoText(bool value) { return value ? Localizable::yes() : Localizable::no(); }

} // namespace

// A step shows its own question and the pairs before it: step 1 shows 1 message, step 3 shows 5,
// and step 0 shows none.
int visibleMessageCount(Step step) {
    const int index = Models::rawValue(step);
    return index == 0 ? 0 : 2 * index - 1;
}

// The last visible position from step 1 on: step 3 shows 5 messages and its question is at 4. Step
// 0 would give -2 and is held at 0.
int newestQuestionPosition(Step step) { return std::max(0, 2 * (Models::rawValue(step) - 1)); }

// The reverse mapping: both halves of a pair lead to the step that asks the question, so 4 and 5
// give 4 / 2 + 1 = 3. Positions 0 to 13 cover steps 1 to 7; anything else has no step to return
// to.
std::optional<Step> targetStep(int position) {
    if (position < 0 || position > 13) return std::nullopt;
    return Models::onboardingStateFromRawValue(position / 2 + 1);
}

std::string durationLabel(Models::ClassDuration duration) {
    switch (duration) {
    case Models::ClassDuration::m15:
        return "15'";
    case Models::ClassDuration::m30:
        return "30'";
    case Models::ClassDuration::m60:
        break;
    }
    return "60'";
}

// A fixed setting wins over the level. When computed, a beginner gets 15 minutes and the others
// 30; an empty level never equals beginner, so it gives 30 too.
Models::ClassDuration recommendedDuration(Backend::Settings::RecommendedOnboardingDurationType setting,
                                          std::optional<Models::UserLevel> level) {
    using Type = Backend::Settings::RecommendedOnboardingDurationType;
    switch (setting) {
    case Type::m15:
        return Models::ClassDuration::m15;
    case Type::m30:
        return Models::ClassDuration::m30;
    case Type::computed:
        break;
    }
    return level == Models::UserLevel::beginner ? Models::ClassDuration::m15 : Models::ClassDuration::m30;
}

std::optional<OnboardingChatVM> OnboardingChatVM::make(const AppState* state, const OnboardingChatLocalState& local) {
    if (!state) return std::nullopt;
    const auto& answers = state->userData.onboarding;
    // The messages carry the coach, so there is no model before one is chosen.
    if (!answers.chosenCoach) return std::nullopt;
    OnboardingChatVM vm;
    // The step comes from local state and not from the store, so a screen keeps its own step when
    // the stored progress moves on.
    vm.state = local.state;
    vm.nameInput = local.nameInput;
    vm.coach = *answers.chosenCoach;
    vm.userName = answers.name;
    vm.gender = answers.gender;
    // The stored year wins; until there is one, the year being picked is shown.
    vm.birthYear = answers.birthYear ? answers.birthYear : local.birthYear;
    vm.experienceLevel = answers.level;
    vm.classAttended = answers.classAttended;
    vm.classDuration = answers.classDuration;
    vm.selectedCourse = state->userData.courses->currentCourseFocusId;
    vm.focuses = state->mivell.remoteContents().resources.focuses;
    const auto& settings = state->mivell.remoteConfiguration().remoteConfiguration;
    // Without a remote configuration the name falls back to course, and the duration below to the
    // computed rule.
    vm.courseUiName = settings ? settings->courseUIName() : Backend::Settings::CourseUIName::course;
    vm.recommendedClassDuration = recommendedDuration(
        settings ? settings->recommendedOnboardingDuration : Backend::Settings::RecommendedOnboardingDurationType::computed,
        answers.level);
    return vm;
}

// Builds the message at a position from the current answers. A position outside 0 to messageCount
// - 1 gives no model, and an answer not yet given still gives one, with a placeholder or without
// words.
std::optional<OnboardingCells::OnboardingMessageCellVM> OnboardingChatVM::messageCellModel(int position) const {
    if (position < 0 || position >= messageCount) return std::nullopt;
    std::optional<std::string> text;
    switch (position) {
    case 0:
        text = Localizable::Onboarding::question1();
        break;
    case 1:
        text = userName ? *userName : Localizable::Onboarding::NameSelection::textfieldPlaceholder();
        break;
    case 2:
        text = Localizable::Onboarding::question2(userName.value_or(""));
        break;
    case 3:
        text = gender ? genderText(*gender) : "";
        break;
    case 4:
        text = Localizable::Onboarding::question3();
        break;
    case 5:
        text = std::to_string(birthYear.value_or(0));
        break;
    case 6:
        text = Localizable::Onboarding::question4();
        break;
    case 7:
        text = experienceLevel ? levelText(*experienceLevel) : "";
        break;
    case 8:
        text = Localizable::Onboarding::question5();
        break;
    case 9:
        // Unanswered, this leaves the text unset, where the gender, level and duration answers use
        // an empty string.
        if (classAttended) text = yesNoText(*classAttended);
        break;
    case 10:
        text = Localizable::Onboarding::question6();
        break;
    case 11:
        // This is the course's identifier and not a title; the card with the course comes from
        // selectedCourseCellModel.
        text = selectedCourse ? selectedCourse->rawValue : "";
        break;
    case 12:
        // The question names the recommended duration, so its wording depends on the settings and
        // the level.
        text = Localizable::Onboarding::question7(durationLabel(recommendedClassDuration));
        break;
    case 13:
        text = classDuration ? durationLabel(*classDuration) : "";
        break;
    default:
        // Positions after the last pair, from 14 on.
        text = Localizable::Onboarding::closingMessage();
        break;
    }
    // The last value is true at even positions, the coach's side of the chat, and false at the
    // user's answers.
    return OnboardingCells::OnboardingMessageCellVM{text, coach, position % 2 == 0};
}

// Options and selection are matched as text, so both have to come from genderText; the two
// functions below keep the same rule with their own helpers.
OnboardingCells::OnboardingSelectionCellVM OnboardingChatVM::genderCellModel() const {
    OnboardingCells::OnboardingSelectionCellVM vm;
    for (auto g : Models::OnboardingData::allGenders) vm.options.push_back(genderText(g));
    if (gender) vm.selectedOption = genderText(*gender);
    return vm;
}

OnboardingCells::OnboardingSelectionCellVM OnboardingChatVM::classAttendedCellModel() const {
    OnboardingCells::OnboardingSelectionCellVM vm{{yesNoText(true), yesNoText(false)}, std::nullopt};
    if (classAttended) vm.selectedOption = yesNoText(*classAttended);
    return vm;
}

OnboardingCells::OnboardingSelectionCellVM OnboardingChatVM::classDurationCellModel() const {
    OnboardingCells::OnboardingSelectionCellVM vm;
    for (auto d : Models::allClassDurations) vm.options.push_back(durationLabel(d));
    if (classDuration) vm.selectedOption = durationLabel(*classDuration);
    return vm;
}

OnboardingCells::OnboardingNameSelectionCellVM OnboardingChatVM::nameCellModel() const { return {nameInput}; }

// The year may be a confirmed one or one still being picked, as chosen in make.
OnboardingCells::OnboardingBirthYearPickerCellVM OnboardingChatVM::birthYearCellModel() const {
    return {OnboardingCells::OnboardingBirthYearPickerCellVM::birthYearOptions(), birthYear};
}

OnboardingCells::OnboardingSelectExperienceCellVM OnboardingChatVM::experienceCellModel() const { return {experienceLevel}; }

OnboardingCells::OnboardingPickCourseCellVM OnboardingChatVM::pickCourseCellModel() const {
    OnboardingCells::OnboardingPickCourseCellVM vm;
    vm.selectedFocus = selectedCourse;
    vm.level = experienceLevel;
    vm.courseUiName = courseUiName;
    for (const auto& [id, focus] : focuses) vm.focuses.push_back(focus);
    // The table has no order of its own: the row shows the courses by identifier.
    std::sort(vm.focuses.begin(), vm.focuses.end(),
              [](const auto& a, const auto& b) { return a.id.rawValue < b.id.rawValue; });
    return vm;
}

// Gives an empty model when no course is selected, and also when the selected identifier is not
// among the loaded courses.
OnboardingCells::OnboardingSelectedCourseCellVM OnboardingChatVM::selectedCourseCellModel() const {
    if (!selectedCourse) return {};
    auto found = focuses.find(*selectedCourse);
    if (found == focuses.end()) return {};
    return {CoursePicker::CoursePickerCardVM{CoursePicker::CoursePickerCardVM::Course{found->second, 1}, courseUiName}};
}

// Tells whether the answers differ from an older model; with none to compare, they count as
// changed. Most answers are compared by presence: a level going from unset to beginner counts,
// from beginner to advanced does not. The typed name, the birth year and the course naming are
// compared by value. The step, the coach, the course list and the recommended duration are left
// out, so a change in those alone returns false.
bool OnboardingChatVM::answersChanged(const std::optional<OnboardingChatVM>& older) const {
    if (!older) return true;
    return userName.has_value() != older->userName.has_value() ||
           experienceLevel.has_value() != older->experienceLevel.has_value() ||
           classAttended.has_value() != older->classAttended.has_value() ||
           selectedCourse.has_value() != older->selectedCourse.has_value() ||
           classDuration.has_value() != older->classDuration.has_value() || nameInput != older->nameInput ||
           gender.has_value() != older->gender.has_value() || birthYear != older->birthYear ||
           courseUiName != older->courseUiName;
}

} // namespace Onboarding
