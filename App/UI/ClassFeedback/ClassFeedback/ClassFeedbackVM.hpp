#pragma once

#include "App/Logic/ClassFeedback/ClassFeedbackLogic.hpp"
#include "App/State/Coach.hpp"
#include "App/UI/ClassFeedback/ClassFeedback/ClassFeedbackCells.hpp"
#include "App/UI/Shared/ChatCells/OnboardingChatCell.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

class AppState;

// The step this screen shows and how the class ended; set once.
struct ClassFeedbackLocalState {
    using Context = ClassFeedbackLogic::Context;
    using Step = Context::Step;
    Context context;
};

// The chat after a class: the coach's questions, the user's answers so far,
// the option cards, the emojis and the close button of the step.
struct ClassFeedbackVM {
    using Step = ClassFeedbackLocalState::Step;
    using QuitType = LiveLogic::ClassQuitType;

    static constexpr int messageCount = 5;

    // Empty when the user gave no name: the texts then leave the name out.
    std::string username;
    Models::Coach coach = Models::Coach::firstCoach;
    Step step = Step::firstQuestion;
    QuitType classQuitType = QuitType::completed;
    std::optional<Models::ClassFeedback> selectedFeedback;
    std::optional<ClassFeedbackEmoji> selectedEmoji;

    // None only without a state. A missing name or coach still gives the chat.
    static std::optional<ClassFeedbackVM> make(const AppState* state, const ClassFeedbackLocalState& localState);

    bool isUnfinished() const { return classQuitType == QuitType::unfinished; }
    // 1 at the first question, 3 at the second, and at the end 3 after a quit, else 5.
    int visibleMessageCount() const;
    // The row's message (coach or user), or none for the closing message
    // before an emoji was chosen.
    std::optional<OnboardingCells::OnboardingMessageCellVM> message(int row) const;
    // The option cards in their order: after a quit finishLater, easy, hard;
    // otherwise easy, ok, hard.
    std::vector<Models::ClassFeedback> selectableFeedbacks() const;
    // The newest coach row of the step.
    int newestCoachRow() const;

    // The text `text` makes with `name` in it as it is; with no name, the
    // name's place goes together with the space (and comma) before it.
    static std::string withName(const std::function<std::string(const std::string&)>& text, const std::string& name);

    friend bool operator==(const ClassFeedbackVM&, const ClassFeedbackVM&) = default;
};
