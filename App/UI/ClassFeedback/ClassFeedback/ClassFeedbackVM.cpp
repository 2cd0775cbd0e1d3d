#include "App/UI/ClassFeedback/ClassFeedback/ClassFeedbackVM.hpp"

#include "App/State/AppState.hpp"
#include "Platform/Lingrel/Lingrel.hpp"

using Step = ClassFeedbackVM::Step;

std::optional<ClassFeedbackVM> ClassFeedbackVM::make(const AppState* state, const ClassFeedbackLocalState& localState) {
    if (!state) return std::nullopt;
    const auto& onboarding = state->userData.onboarding;
    const auto& answers = state->uiState.classFeedback;
    return ClassFeedbackVM{onboarding.name.value_or(""),
                           onboarding.chosenCoach.value_or(Models::Coach::firstCoach),
                           localState.context.step,
                           localState.context.classQuitType,
                           answers.selectedFeedback,
                           answers.selectedEmoji};
}

int ClassFeedbackVM::visibleMessageCount() const {
    switch (step) {
    case Step::firstQuestion: return 1;
    case Step::secondQuestion: return 3;
    case Step::complete: return isUnfinished() ? 3 : 5;
    }
    return 1;
}

int ClassFeedbackVM::newestCoachRow() const { return step == Step::secondQuestion || isUnfinished() ? 2 : 4; }

std::vector<Models::ClassFeedback> ClassFeedbackVM::selectableFeedbacks() const {
    using F = Models::ClassFeedback;
    if (isUnfinished()) return {F::finishLater, F::easy, F::hard};
    return {F::easy, F::ok, F::hard};
}

std::string ClassFeedbackVM::withName(const std::string& text, const std::string& name) {
    if (!name.empty()) return Lingrel::format(text, {name});
    std::string tidy = text;
    for (const char* placeholder : {", %@", " %@"})
        for (auto at = tidy.find(placeholder); at != std::string::npos; at = tidy.find(placeholder))
            tidy.erase(at, std::char_traits<char>::length(placeholder));
    return Lingrel::format(tidy, {name});
}

std::optional<OnboardingCells::OnboardingMessageCellVM> ClassFeedbackVM::message(int row) const {
    const auto coachSays = [&](std::string text) {
        return OnboardingCells::OnboardingMessageCellVM{withName(text, username), coach, true};
    };
    const auto userSays = [&](std::string text) { return OnboardingCells::OnboardingMessageCellVM{std::move(text), coach, false}; };
    switch (row) {
    case 0:
        return coachSays(isUnfinished()
                             ? Lingrel::Localized("class_feedback.question_1_quitting", "Why are you quitting?")
                             : Lingrel::Localized("class_feedback.question_1",
                                                  "Congratulations %@! You've completed your class. How was it?"));
    case 1: return userSays(selectedFeedback ? Models::title(*selectedFeedback) : std::string());
    case 2: {
        const bool positive = selectedFeedback && (*selectedFeedback == Models::ClassFeedback::ok ||
                                                   *selectedFeedback == Models::ClassFeedback::finishLater);
        if (isUnfinished())
            return coachSays(positive ? Lingrel::Localized("class_feedback.question_2_quitting_positive",
                                                           "Great, I’ll save your progress, and the next time we’ll continue from here.")
                                      : Lingrel::Localized("class_feedback.question_2_quitting_negative",
                                                           "I'll try to make the next classes more suitable for you."));
        return coachSays(positive ? Lingrel::Localized("class_feedback.question_2_positive",
                                                       "I'm glad you enjoyed it. How do you feel?")
                                  : Lingrel::Localized("class_feedback.question_2_negative",
                                                       "I'll try to make the next classes more suitable for you. How do you feel?"));
    }
    case 3: return userSays("");
    case 4:
        if (!selectedEmoji) return std::nullopt;
        if (*selectedEmoji == ClassFeedbackEmoji::third)
            return coachSays(Lingrel::Localized("class_feedback.completion_message_negative",
                                                "I'm sure next time you'll feel better, %@."));
        return coachSays(Lingrel::Localized("class_feedback.completion_message_positive", "Awesome! Keep it up %@."));
    default: return std::nullopt;
    }
}
