/*
 * Builds the two feedback screens with their presentation settings in place, both unconnected to
 * the store. The chat step also gets a transition delegate that passes the library's start and end
 * events back to the controller: prepare leads to prepareTransition and the end of the transition
 * to clearTransitions.
 */
#include "App/UI/ClassFeedback/ClassFeedbackRoutes.hpp"

#include "App/Logic/Shell/RouteContext.hpp"

#include <string>

namespace ClassFeedbackRoutes {

namespace {
// Answers the transition library for a step, holding the step weakly.
class StepTransitions final : public Prestal::TransitionDelegate {
public:
    explicit StepTransitions(std::weak_ptr<ClassFeedbackVC> controller) : controller_(std::move(controller)) {}
    std::optional<Prestal::HandlerWithTimings> handler(const Prestal::TransitionInfo&) override {
        // The same fade, with no delay and 0.3 seconds long, serves every transition; the
        // differences between steps come from the modifiers set in prepare.
        return Prestal::HandlerWithTimings{Prestal::Handler::fade(), 0, 0.3};
    }
    void prepare(const std::shared_ptr<UIKit::UIViewController>& from, const std::shared_ptr<UIKit::UIViewController>& to,
                 Prestal::TransitionKind) override {
        if (auto controller = controller_.lock()) controller->prepareTransition(from, to);
    }
    void transitionDidEnd(const Prestal::TransitionInfo&) override {
        if (auto controller = controller_.lock()) controller->clearTransitions();
    }

private:
    // The delegate is attached to this same controller, so a strong pointer here could keep both
    // alive. Once the controller is gone, the events do nothing.
    std::weak_ptr<ClassFeedbackVC> controller_;
};
} // namespace

std::shared_ptr<ClassFeedbackVC> makeClassFeedback(std::shared_ptr<Vornic::AnyStore> store, const std::any& context) {
    const auto& feedback = RouteContext::as<ClassFeedbackVC::Context>(context, Screen::classFeedback);
    auto controller = std::make_shared<ClassFeedbackVC>(std::move(store), ClassFeedbackLocalState{feedback}, false);
    controller->modalPresentationStyle = UIKit::UIModalPresentationStyle::fullScreen;
    Prestal::setEnabled(*controller, true);
    Prestal::setDelegate(*controller, std::make_shared<StepTransitions>(controller));
    return controller;
}

std::shared_ptr<FeedbackVC> makeFeedback(std::shared_ptr<Vornic::AnyStore> store) {
    // The sheet must start at beforeContent, since viewDidAppear reveals it from that step alone.
    auto controller = std::make_shared<FeedbackVC>(std::move(store), FeedbackLS{false, "", FeedbackLS::Step::beforeContent}, false);
    controller->modalPresentationStyle = UIKit::UIModalPresentationStyle::overCurrentContext;
    return controller;
}

} // namespace ClassFeedbackRoutes
