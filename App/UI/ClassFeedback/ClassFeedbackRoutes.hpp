#pragma once

#include "App/UI/ClassFeedback/ClassFeedback/ClassFeedbackVC.hpp"
#include "App/UI/ClassFeedback/Feedback/FeedbackVC.hpp"
#include "Platform/Sardel/Navigation.hpp"

#include <any>
#include <memory>
#include <string_view>

// The class feedback chat for the app's route tables.
namespace ClassFeedbackRoutes {

// A step of the chat for a "classFeedback" context (a ClassFeedbackVC::Context),
// with the transition library on and the controller as its delegate. Any
// other context stops the program with "this navigation requires a class
// feedback context.".
std::shared_ptr<ClassFeedbackVC> makeClassFeedback(std::shared_ptr<Vornic::AnyStore> store, const std::any& context);

// The feedback sheet (no context needed): hidden, empty, before its content,
// over the current context, not connected until it appears. It answers its
// own hide.
std::shared_ptr<FeedbackVC> makeFeedback(std::shared_ptr<Vornic::AnyStore> store);

} // namespace ClassFeedbackRoutes
