/*
 * Derives what the chat shows from the app state and the screen's fixed step. The make function
 * copies the values it needs into a plain comparable struct, and the other methods compute rows,
 * texts and options from that copy alone. Rows are numbered 0 to 4: question, answer, second
 * question, emoji answer, closing message. The step and the way the class ended decide how many of
 * them are visible.
 */
#include "App/UI/ClassFeedback/ClassFeedback/ClassFeedbackVM.hpp"

#include "App/Resources/Localizable.hpp"
#include "App/State/AppState.hpp"

using Step = ClassFeedbackVM::Step;

std::optional<ClassFeedbackVM> ClassFeedbackVM::make(const AppState* state, const ClassFeedbackLocalState& localState) {
    if (!state) return std::nullopt;
    const auto& onboarding = state->userData.onboarding;
    const auto& answers = state->uiState.classFeedback;
    // Step and quit type come from the local state, while the answers come from the shared store
    // and so can change while this screen exists.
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
    // Reached only by a value outside the enum; the first row is then still shown.
    return 1;
}

// Matches the last visible row at the second question (3 visible, row 2) and at the end (5
// visible, row 4, or 3 and row 2 after a quit). At the first question it still gives 2 or 4, so
// callers must handle that step themselves.
int ClassFeedbackVM::newestCoachRow() const { return step == Step::secondQuestion || isUnfinished() ? 2 : 4; }

std::vector<Models::ClassFeedback> ClassFeedbackVM::selectableFeedbacks() const {
    using F = Models::ClassFeedback;
    if (isUnfinished()) return {F::finishLater, F::easy, F::hard};
    return {F::easy, F::ok, F::hard};
}

std::string ClassFeedbackVM::withName(const std::function<std::string(const std::string&)>& text,
                                      const std::string& name) {
    if (!name.empty()) return text(name);
    // No name: the text goes without the name's place and the blank or comma
    // before it. The mark cannot come from a table text.
    const std::string mark = "\x01";
    std::string tidy = text(mark);
    // Longest form first: "Hi, \x01!" becomes "Hi!". Removing the bare mark first would leave "Hi,
    // !". Each erase takes out one mark, so the inner loop ends.
    for (const std::string& place : {", " + mark, " " + mark, mark})
        for (auto at = tidy.find(place); at != std::string::npos; at = tidy.find(place)) tidy.erase(at, place.size());
    return tidy;
}

std::optional<OnboardingCells::OnboardingMessageCellVM> ClassFeedbackVM::message(int row) const {
    const auto coachSays = [&](std::string text) {
        return OnboardingCells::OnboardingMessageCellVM{std::move(text), coach, true};
    };
    const auto coachSaysWithName = [&](const std::function<std::string(const std::string&)>& text) {
        return OnboardingCells::OnboardingMessageCellVM{withName(text, username), coach, true};
    };
    const auto userSays = [&](std::string text) { return OnboardingCells::OnboardingMessageCellVM{std::move(text), coach, false}; };
    switch (row) {
    case 0:
        if (isUnfinished()) return coachSays(Localizable::ClassFeedback::question1Quitting());
        return coachSaysWithName([](const std::string& name) { return Localizable::ClassFeedback::question1(name); });
    case 1: return userSays(selectedFeedback ? Models::title(*selectedFeedback) : std::string());
    case 2: {
        // Easy and hard both count as not positive, as does a missing answer.
        const bool positive = selectedFeedback && (*selectedFeedback == Models::ClassFeedback::ok ||
                                                   *selectedFeedback == Models::ClassFeedback::finishLater);
        if (isUnfinished())
            return coachSays(positive ? Localizable::ClassFeedback::question2QuittingPositive()
                                      : Localizable::ClassFeedback::question2QuittingNegative());
        return coachSays(positive ? Localizable::ClassFeedback::question2Positive()
                                  : Localizable::ClassFeedback::question2Negative());
    }
    // An empty text holds the row's place; the view draws the emoji there instead.
    case 3: return userSays("");
    case 4:
        if (!selectedEmoji) return std::nullopt;
        // The third emoji alone selects the negative closing text; other choices get the positive
        // one.
        if (*selectedEmoji == ClassFeedbackEmoji::third)
            return coachSaysWithName(
                [](const std::string& name) { return Localizable::ClassFeedback::completionMessageNegative(name); });
        return coachSaysWithName(
            [](const std::string& name) { return Localizable::ClassFeedback::completionMessagePositive(name); });
    default: return std::nullopt;
    }
}
