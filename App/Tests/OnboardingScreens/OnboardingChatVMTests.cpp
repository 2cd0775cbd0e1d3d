// The chat's view model from fixtures: the script's texts per position, the
// recommended length, the birth year, and what counts as a changed answer.
#include "App/Tests/OnboardingScreens/OnboardingScreensSupport.hpp"

using namespace OnboardingScreensTests;
using Onboarding::OnboardingChatLocalState;
using Onboarding::OnboardingChatVM;
using Duration = Models::ClassDuration;
using Setting = Backend::Settings::RecommendedOnboardingDurationType;

namespace {
// Takes the local state as step, typed name and the wheel's year. A missing model fails the
// calling test, yet a default-built one is returned so that the caller goes on instead of reading
// an empty optional. Cases that expect no model must therefore call `make` directly.
OnboardingChatVM model(const AppState& state, OnboardingChatLocalState local = {}) {
    auto vm = OnboardingChatVM::make(&state, local);
    EXPECT_TRUE(vm.has_value());
    return vm.value_or(OnboardingChatVM{});
}
// Keeps two kinds of absence apart: a position without a model gives "<no model>", while a model
// without a message gives an empty optional. The unanswered position 9 and the position 15 past
// the end rely on that difference.
std::optional<std::string> text(const OnboardingChatVM& vm, int position) {
    auto cell = vm.messageCellModel(position);
    return cell ? cell->message : std::optional<std::string>("<no model>");
}
} // namespace

// Runs the same positions over two models: one with the answers saved up to the class length, one
// with nothing but the coach. The coach is the least a model needs, so the second shows how far
// the texts hold up without answers.
TEST(OnboardingChatVM, TextsPerPositionFollowTheAnswers) {
    const auto all = model(answeredUpTo(Step::classDurationSet), {Step::classDurationSet, "", std::nullopt});
    const auto none = model(answeredUpTo(Step::coachSelected), {Step::coachSelected, "", std::nullopt});
    struct Case {
        int position;
        std::optional<std::string> answered, unanswered;
    };
    // Even positions are the coach's lines and odd ones the user's. Without answers, position 2
    // keeps its sentence around an empty name ("Ok , tell me"), position 5 shows the year as "0",
    // and position 9 has no message at all, unlike the empty strings at 3, 7, 11 and 13.
    const std::vector<Case> cases{
        {0, "Thanks for choosing me! \nWhat's your name?", "Thanks for choosing me! \nWhat's your name?"},
        {1, "Ada", "Your Name..."},
        {2, "Ok Ada, tell me a bit about yourself so I can prepare the best plan for you.",
         "Ok , tell me a bit about yourself so I can prepare the best plan for you."},
        {3, "I'm female", ""},
        {4, "And you were born in?", "And you were born in?"},
        {5, "1990", "0"},
        {6, "Got it. And what's your level?", "Got it. And what's your level?"},
        {7, "Intermediate", ""},
        {8, "Have you ever attended a zave studio class?", "Have you ever attended a zave studio class?"},
        {9, "Yes", std::nullopt},
        {10, "Great! Choose a course to begin with. You can change this any time.",
         "Great! Choose a course to begin with. You can change this any time."},
        {11, "calm", ""},
        // Intermediate and no level both recommend 30'.
        {12, "How long would you like the classes to last? ⏰ I recommend 30' for you, based on your level.",
         "How long would you like the classes to last? ⏰ I recommend 30' for you, based on your level."},
        {13, "30'", ""},
        {14, "All set! You are ready to start now. I'm sure that you're going to enjoy your journey.",
         "All set! You are ready to start now. I'm sure that you're going to enjoy your journey."},
        {15, "<no model>", "<no model>"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text(all, c.position), c.answered) << c.position;
        EXPECT_EQ(text(none, c.position), c.unanswered) << c.position;
        // Position 15 has no model, so the guard skips it; the speaker and coach checks run for 0
        // to 14.
        if (auto cell = all.messageCellModel(c.position)) {
            EXPECT_EQ(cell->isCoachMessage, c.position % 2 == 0) << c.position;
            EXPECT_EQ(cell->coach, Models::Coach::secondCoach);
        }
    }
    // A name is an argument of the question, never part of its format.
    auto percent = answeredUpTo(Step::nameSet);
    // The name carries two format specifiers. Were it pasted into the format before formatting,
    // `%@` and `%d` would be replaced or would read arguments that were not passed; here both must
    // come out as typed.
    percent.userData.onboarding.name = "100%@ %d";
    EXPECT_EQ(text(model(percent), 2), "Ok 100%@ %d, tell me a bit about yourself so I can prepare the best plan for you.");
}

TEST(OnboardingChatVM, RecommendedLengthFollowsTheSettingAndTheLevel) {
    struct Case {
        Setting setting;
        std::optional<Models::UserLevel> level;
        Duration expected;
    };
    // A fixed setting wins over the level: `m15` gives an advanced user 15', although `computed`
    // would give 30'. Under `computed` a beginner gets 15' and the other levels, or no level, get
    // 30'.
    for (auto [setting, level, expected] : std::initializer_list<Case>{
             {Setting::m15, Models::UserLevel::advanced, Duration::m15},
             {Setting::m30, Models::UserLevel::beginner, Duration::m30},
             {Setting::computed, Models::UserLevel::beginner, Duration::m15},
             {Setting::computed, Models::UserLevel::intermediate, Duration::m30},
             {Setting::computed, Models::UserLevel::advanced, Duration::m30},
             {Setting::computed, std::nullopt, Duration::m30},
         }) {
        auto state = answeredUpTo(Step::coursePicked);
        state.mivell.remoteConfiguration().remoteConfiguration->recommendedOnboardingDuration = setting;
        // `answeredUpTo` has already saved intermediate by this step, so the row's level has to
        // overwrite it, also with an empty one.
        state.userData.onboarding.level = level;
        // The length the user then picks does not change the recommendation.
        state.userData.onboarding.classDuration = Duration::m60;
        EXPECT_EQ(model(state).recommendedClassDuration, expected) << int(setting) << " " << level.has_value();
    }
}

TEST(OnboardingChatVM, NoCoachGivesNoModelAndMissingSettingsGiveDefaults) {
    // The set-up state has no chosen coach, and that alone leaves nothing to build; a null state
    // is answered in the same way rather than dereferenced.
    auto noCoach = setUpState();
    EXPECT_FALSE(OnboardingChatVM::make(&noCoach, {}));
    EXPECT_FALSE(OnboardingChatVM::make(nullptr, {}));

    // Settings not loaded: the defaults of a new install, never a stop.
    auto bare = answeredUpTo(Step::coursePicked);
    // Drops the whole settings object, not one field of it. The beginner level makes the result
    // telling: the computed rule gives 15' for it, so a fallback to a flat 30' would fail.
    bare.mivell.remoteConfiguration().remoteConfiguration.reset();
    bare.userData.onboarding.level = Models::UserLevel::beginner;
    const auto vm = model(bare);
    EXPECT_EQ(vm.courseUiName, Backend::Settings::CourseUIName::course);
    EXPECT_EQ(vm.recommendedClassDuration, Duration::m15);

    auto challenges = answeredUpTo(Step::coursePicked);
    // One flag in the settings has to reach both cells that name the course: the picker and the
    // card of the chosen course.
    challenges.mivell.remoteConfiguration().remoteConfiguration->rebrandCoursesToChallenges = true;
    const auto rebranded = model(challenges);
    EXPECT_EQ(rebranded.pickCourseCellModel().courseUiName, Backend::Settings::CourseUIName::challenge);
    // The card exists because `coursePicked` also saved "calm" as the current course; the assert
    // stops the test before the model is dereferenced below.
    ASSERT_TRUE(rebranded.selectedCourseCellModel().courseModel);
    EXPECT_EQ(rebranded.selectedCourseCellModel().courseModel->courseUiName, Backend::Settings::CourseUIName::challenge);
}

TEST(OnboardingChatVM, BirthYearIsTheSavedOneElseTheWheelsAndTheListEndsWithNotSet) {
    // The wheel's 1985 is passed although 1990 is saved, so the result shows which of the two
    // wins.
    auto saved = answeredUpTo(Step::birthYearSet);
    EXPECT_EQ(model(saved, {Step::birthYearSet, "", 1985}).birthYear, 1990);
    // Gender is the answer just before the birth year, so no year is saved and the wheel's value
    // comes through, also in the picker cell's selection.
    auto unsaved = answeredUpTo(Step::genderSet);
    EXPECT_EQ(model(unsaved, {Step::genderSet, "", 1985}).birthYear, 1985);
    EXPECT_EQ(model(unsaved, {Step::genderSet, "", 1985}).birthYearCellModel().selectedYear, 1985);
    // With neither a saved year nor one on the wheel, the user's line at position 5 falls back to
    // "0".
    EXPECT_EQ(text(model(unsaved, {Step::genderSet, "", std::nullopt}), 5), "0");

    // The current year is passed in, so the result does not depend on the day of the run. For 2026
    // the list runs from 1900 to 2021, five years back, which is 122 years; the empty entry at the
    // end makes 123.
    const auto years = OnboardingCells::OnboardingBirthYearPickerCellVM::birthYearOptions(2026);
    ASSERT_EQ(years.size(), 123u);
    EXPECT_EQ(years.front(), 1900);
    EXPECT_EQ(years[years.size() - 2], 2021);
    EXPECT_FALSE(years.back().has_value());
}

TEST(OnboardingChatVM, OptionAndCourseModels) {
    // The selected options below are the fixture's saved answers turned into option texts: female,
    // a class attended, 30 minutes.
    const auto vm = model(answeredUpTo(Step::classDurationSet));
    EXPECT_EQ(vm.genderCellModel().options, (std::vector<std::string>{"I'm female", "I'm male"}));
    EXPECT_EQ(vm.genderCellModel().selectedOption, "I'm female");
    EXPECT_EQ(vm.classAttendedCellModel().options, (std::vector<std::string>{"Yes", "No"}));
    EXPECT_EQ(vm.classAttendedCellModel().selectedOption, "Yes");
    EXPECT_EQ(vm.classDurationCellModel().options, (std::vector<std::string>{"15'", "30'", "60'"}));
    EXPECT_EQ(vm.classDurationCellModel().selectedOption, "30'");
    // The two courses come from `setUpState`, which puts them in the remote contents.
    EXPECT_EQ(vm.pickCourseCellModel().focuses.size(), 2u);
    const auto card = vm.selectedCourseCellModel().courseModel;
    ASSERT_TRUE(card);
    EXPECT_EQ(card->focus().id, ContentID("calm"));
    EXPECT_EQ(card->level(), 1);

    auto gone = answeredUpTo(Step::classDurationSet);
    // A saved course id may have no match in the loaded contents. The cell then carries no course
    // model, so code that shows the card has to check for it.
    gone.userData.courses.mutate().currentCourseFocusId = ContentID("not-in-content");
    EXPECT_FALSE(model(gone).selectedCourseCellModel().courseModel);
}

TEST(OnboardingChatVM, OnlyPresenceOfSavedAnswersTypedNameAndYearCountAsChanges) {
    // At this step the name and the level are saved but the class question is still open, which is
    // what the rows below need.
    const auto base = model(answeredUpTo(Step::experienceSet), {Step::experienceSet, "Ad", std::nullopt});
    // With no earlier model to compare to, the answers count as changed.
    EXPECT_TRUE(base.answersChanged(std::nullopt));
    struct Case {
        const char* name;
        std::function<void(OnboardingChatVM&)> edit;
        bool changed;
    };
    // Level and name were present before, so a new value does not count, while `classAttended`
    // goes from empty to `false` and does: presence matters, not truth. The typed name and the
    // year are compared by value, so 1990 to 1991 is a change, and so is the course wording.
    const std::vector<Case> cases{
        {"typing", [](OnboardingChatVM& vm) { vm.nameInput = "Ada"; }, true},
        {"year", [](OnboardingChatVM& vm) { vm.birthYear = 1991; }, true},
        {"class attended comes", [](OnboardingChatVM& vm) { vm.classAttended = false; }, true},
        {"level value only", [](OnboardingChatVM& vm) { vm.experienceLevel = Models::UserLevel::advanced; }, false},
        {"name value only", [](OnboardingChatVM& vm) { vm.userName = "Bea"; }, false},
        {"focuses", [](OnboardingChatVM& vm) { vm.focuses.clear(); }, false},
        {"step", [](OnboardingChatVM& vm) { vm.state = Step::classAttendedSet; }, false},
        {"wording", [](OnboardingChatVM& vm) { vm.courseUiName = Backend::Settings::CourseUIName::challenge; }, true},
    };
    for (const auto& c : cases) {
        // A fresh copy for each row keeps an earlier edit from deciding a later result.
        auto next = base;
        c.edit(next);
        EXPECT_EQ(next.answersChanged(base), c.changed) << c.name;
    }
}
