#pragma once

#include "Platform/UIKit/Drawing/Geometry.hpp"

#include <optional>
#include <string>

class AppState;

// Where the sheet is in its short life, and what was typed.
struct FeedbackLS {
    enum class Step { beforeContent, beforeSending, afterSending, end };
    bool shouldUIBeVisible = false;
    std::string text;
    Step step = Step::beforeContent;
    friend bool operator==(const FeedbackLS&, const FeedbackLS&) = default;
};

struct FeedbackVM {
    bool shouldUIBeVisible = false;
    // The keyboard's height while it is on screen, else 0.
    UIKit::CGFloat keyboardHeight = 0;
    std::string text;
    FeedbackLS::Step step = FeedbackLS::Step::beforeContent;

    static std::optional<FeedbackVM> make(const AppState* state, const FeedbackLS& localState);
    friend bool operator==(const FeedbackVM&, const FeedbackVM&) = default;
};
