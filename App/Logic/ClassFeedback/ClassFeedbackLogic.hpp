#pragma once

#include "App/Logic/Shell/Screen.hpp"
#include "App/Logic/LiveClass/LiveLogic.hpp"
#include "App/State/AppState.hpp"
#include "Platform/Vornic/Dispatchable.hpp"

#include <optional>
#include <string_view>

// The chat-style feedback after a class, and where a class is counted.
namespace ClassFeedbackLogic {

inline constexpr std::string_view routeID = toString(Screen::classFeedback);

// The feedback screen's steps and what the class player reported.
struct Context {
    enum class Step { firstQuestion, secondQuestion, complete };
    Step step = Step::firstQuestion;
    std::optional<Models::ContentID> sequenceId;
    double timeLeft = 0;
    double maxTimeReached = 0;
    LiveLogic::ClassQuitType classQuitType = LiveLogic::ClassQuitType::completed;
    bool isResumed = false;
};

using Emoji = UIState::ClassFeedbackState::Emoji;

// Clears the answers, then opens the first question.
struct GoToClassFeedback final : Vornic::ReturningSideEffect<void> {
    GoToClassFeedback(std::optional<Models::ContentID> sequenceId, double timeLeft, double maxTimeReached,
                      LiveLogic::ClassQuitType classQuitType, bool isResumed)
        : sequenceId(std::move(sequenceId)), timeLeft(timeLeft), maxTimeReached(maxTimeReached),
          classQuitType(classQuitType), isResumed(isResumed) {}
    std::optional<Models::ContentID> sequenceId;
    double timeLeft;
    double maxTimeReached;
    LiveLogic::ClassQuitType classQuitType;
    bool isResumed;
    tl::expected<void, Foundation::Error> sideEffect(const Vornic::AnySideEffectContext& context) const override;
};

// The first answer; the chat then asks for the emoji, or ends after a quit.
struct SelectClassFeedback final : Vornic::ReturningSideEffect<void> {
    SelectClassFeedback(Models::ClassFeedback feedback, Context feedbackContext)
        : feedback(feedback), feedbackContext(std::move(feedbackContext)) {}
    Models::ClassFeedback feedback;
    Context feedbackContext;
    tl::expected<void, Foundation::Error> sideEffect(const Vornic::AnySideEffectContext& context) const override;
};

struct ConfirmEmoji final : Vornic::ReturningSideEffect<void> {
    ConfirmEmoji(Emoji emoji, Context feedbackContext) : emoji(emoji), feedbackContext(std::move(feedbackContext)) {}
    Emoji emoji;
    Context feedbackContext;
    tl::expected<void, Foundation::Error> sideEffect(const Vornic::AnySideEffectContext& context) const override;
};

// Counts the class: records it, clears the saved position, moves the level,
// generates the course's next class, passes a hard review trigger and tracks
// a course brought to its end.
struct CompleteClassFeedback final : Vornic::ReturningSideEffect<void> {
    explicit CompleteClassFeedback(Context feedbackContext) : feedbackContext(std::move(feedbackContext)) {}
    Context feedbackContext;
    tl::expected<void, Foundation::Error> sideEffect(const Vornic::AnySideEffectContext& context) const override;
};

struct DismissView final : Vornic::ReturningSideEffect<void> {
    tl::expected<void, Foundation::Error> sideEffect(const Vornic::AnySideEffectContext& context) const override;
};

struct MoveToClassFeedbackStep final : Vornic::ReturningSideEffect<void> {
    explicit MoveToClassFeedbackStep(Context classFeedbackContext) : classFeedbackContext(std::move(classFeedbackContext)) {}
    Context classFeedbackContext;
    tl::expected<void, Foundation::Error> sideEffect(const Vornic::AnySideEffectContext& context) const override;
};

// Records the class: a session in the practice history and the daily class
// marked whatever the course; the course advanced (and at its end counted as
// completed) when a course class was played. A quit records nothing.
struct ConfirmFeedback final : Vornic::StateUpdater<AppState> {
    ConfirmFeedback(Context feedbackContext, Foundation::Date now) : feedbackContext(std::move(feedbackContext)), now(now) {}
    Context feedbackContext;
    Foundation::Date now;
    void updateState(AppState& state) const override;
};

// The first answer; an answer once given is never replaced.
struct SetClassFeedback final : Vornic::StateUpdater<AppState> {
    explicit SetClassFeedback(Models::ClassFeedback feedback) : feedback(feedback) {}
    Models::ClassFeedback feedback;
    void updateState(AppState& state) const override {
        auto& answers = state.uiState.classFeedback;
        if (!answers.selectedFeedback) answers.selectedFeedback = feedback;
    }
};

struct SetEmoji final : Vornic::StateUpdater<AppState> {
    explicit SetEmoji(Emoji emoji) : emoji(emoji) {}
    Emoji emoji;
    void updateState(AppState& state) const override {
        auto& answers = state.uiState.classFeedback;
        if (!answers.selectedEmoji) answers.selectedEmoji = emoji;
    }
};

struct ResetClassFeedback final : Vornic::StateUpdater<AppState> {
    void updateState(AppState& state) const override { state.uiState.classFeedback = UIState::ClassFeedbackState{}; }
};

} // namespace ClassFeedbackLogic
