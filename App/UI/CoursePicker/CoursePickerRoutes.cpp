/*
 * Builds the picker's screens and the instructions that present and dismiss them. A builder reads
 * its typed context, creates the controller and, for screens with matched transitions, attaches a
 * delegate that sets ids just before the animation. Presenting is left to the transition library,
 * while dismissing also draws the return over the window. Hiding the whole picker slides the top
 * sheet away first and dismisses afterwards. The completion is run or handed on in every branch,
 * even when a screen is already gone, so a caller waiting for it is not left hanging.
 */
#include "App/UI/CoursePicker/CoursePickerRoutes.hpp"

#include "App/Logic/CoursePicker/CoursePickerLogic.hpp"
#include "App/Logic/Shell/RouteContext.hpp"
#include "App/UI/CoursePicker/CourseList/CoursePickerListVM.hpp"
#include "App/UI/Onboarding/OnboardingChat/OnboardingChatVC.hpp"
#include "App/Shared/Components/FrameSteps.hpp"
#include "Platform/Prestal/Prestal.hpp"
#include "Platform/UIKit/Views/UIWindow.hpp"

namespace CoursePickerRoutes {

using namespace CoursePicker;

namespace {

// The app's shared fade: the length of the screens' matched transitions.
constexpr double transitionDuration = 0.3;

// The detail's transitions: before each, its views take their ids.
struct DetailTransitions : Prestal::TransitionDelegate {
    // Weak because the delegate is attached to this same controller and must not keep it alive.
    std::weak_ptr<CoursePickerDetailVC> screen;
    void prepare(const std::shared_ptr<UIKit::UIViewController>&, const std::shared_ptr<UIKit::UIViewController>&,
                 Prestal::TransitionKind) override {
        // The kind is ignored, so the ids are set for the way in and for the way back alike.
        if (auto controller = screen.lock()) controller->modellableView()->setupTransitionIdentifiers();
    }
};

// The card detail's transitions: its card pairs with the course list's card
// or with the onboarding's, by the other screen; no ids for any other.
struct CardDetailTransitions : Prestal::TransitionDelegate {
    std::weak_ptr<CardDetailVC> screen;
    void prepare(const std::shared_ptr<UIKit::UIViewController>& from, const std::shared_ptr<UIKit::UIViewController>& to,
                 Prestal::TransitionKind) override {
        auto controller = screen.lock();
        if (!controller) return;
        // The card detail is the target when presented and the source when dismissed; the screen
        // at the other end decides the id.
        const auto other = from.get() == controller.get() ? to : from;
        // The navigation controller is tested, not the list inside it. The id below has to be the
        // one the list's prepareTransition puts on its cell, or the two cards would not pair.
        if (std::dynamic_pointer_cast<CoursePickerNavigationVC>(other))
            controller->modellableView()->setupTransitionIdentifiers("prestal.course_card");
        else if (std::dynamic_pointer_cast<Onboarding::OnboardingChatVC>(other))
            controller->modellableView()->setupTransitionIdentifiers("prestal:carddetailview_container");
    }
};

// The list's part in the transitions of the screens presented over it.
struct ListTransitions : Prestal::TransitionDelegate {
    std::weak_ptr<CoursePickerListVC> list;
    void prepare(const std::shared_ptr<UIKit::UIViewController>& from, const std::shared_ptr<UIKit::UIViewController>& to,
                 Prestal::TransitionKind kind) override {
        if (auto controller = list.lock()) controller->prepareTransition(from, to, kind);
    }
    // The list hides what is covered, or clears its ids, in this step, so it has to be told of the
    // end of a transition as well as the start.
    void complete(const Prestal::TransitionInfo& info) override {
        if (auto controller = list.lock()) controller->completeTransition(info.from, info.to, info.kind);
    }
};

} // namespace

std::shared_ptr<CoursePickerNavigationVC> makeCoursePicker(std::shared_ptr<Vornic::AnyStore> store) {
    auto navigation = std::make_shared<CoursePickerNavigationVC>();
    // Has to precede the first listViewController() call below, which creates the list with
    // whatever store is set by then.
    navigation->store = std::move(store);
    navigation->setNavigationBarHidden(true, false);
    navigation->setViewControllers({navigation->listViewController()}, false);
    // Keeps the screen beneath in place, so it stays visible behind the sheet.
    navigation->modalPresentationStyle = UIKit::UIModalPresentationStyle::overCurrentContext;
    auto transitions = std::make_shared<ListTransitions>();
    transitions->list = navigation->listViewController();
    // Attached to the list, not to the navigation controller, since the list owns the views that
    // take the ids.
    Prestal::setDelegate(*navigation->listViewController(), transitions);
    return navigation;
}

Sardel::NavigationInstruction presentWithTransition(
    std::function<std::shared_ptr<UIKit::UIViewController>(const std::any&)> builder,
    std::weak_ptr<UIKit::UIViewController> presenter) {
    // The presenter is held weakly, so an instruction that outlives its screen does not keep the
    // screen alive.
    return Sardel::NavigationInstruction::custom(
        [builder = std::move(builder), presenter](const std::string&, const std::string&, bool animated,
                                                  const std::any& context, Sardel::Completion completion) {
            auto over = presenter.lock();
            // The builder runs just when there is a presenter, so no screen is made in vain. A
            // null result from it ends the same way as a missing presenter: nothing is shown and
            // the completion runs.
            auto next = over ? builder(context) : nullptr;
            if (!next) {
                if (completion) completion();
                return;
            }
            Prestal::present(over, next, animated, std::move(completion));
        });
}

namespace {

// Dismisses a screen through its transition and draws the way back: each view
// that has a partner beneath moves onto it while the screen fades.
void dismissDrawingTheReturn(const std::shared_ptr<UIKit::UIViewController>& controller, bool animated,
                             std::function<void()> completion) {
    // The presenter and the window are read now because the dismissal below cuts the screen off
    // from both.
    auto presenting = controller->presentingViewController();
    // Asking for the view of a controller that has not loaded it would create it merely to dismiss
    // it.
    auto leaving = controller->isViewLoaded() ? controller->view() : nullptr;
    auto window = leaving ? leaving->window() : nullptr;
    // Without animation, a presenter, a window or an enabled transition there is no return to
    // draw, and a plain dismissal does the job.
    if (!animated || !UIKit::UIView::areAnimationsEnabled() || !presenting || !window ||
        !Prestal::isEnabled(*controller)) {
        Prestal::dismiss(controller, animated, std::move(completion));
        return;
    }
    // Where each view is and where its partner beneath waits, before the
    // screen leaves the window.
    auto matched = Components::matchedViews(*leaving, *presenting->view());
    // In window coordinates, because the view is put back directly into the window further down.
    const auto frame =
        leaving->superview() ? leaving->superview()->convert(leaving->frame(), nullptr) : leaving->frame();
    // The completion goes with the dismissal and is not tied to the end of the fade below.
    Prestal::dismiss(controller, animated, std::move(completion));
    // The screen is gone from the tree; its picture stays over the window
    // while its views go back to their partners and the rest fades.
    if (leaving->window()) return;
    // Reached when the dismissal has already taken the view out of the window. It may still sit in
    // a detached parent, so it is removed from there before it joins the window.
    leaving->removeFromSuperview();
    window->addSubview(leaving);
    leaving->setFrame(frame);
    // The flag is kept for the end of the fade. Until then touches pass through the fading picture
    // to the screen beneath.
    const bool interactive = leaving->isUserInteractionEnabled();
    leaving->setUserInteractionEnabled(false);
    std::weak_ptr<UIKit::UIView> weak = leaving;
    // Both closures hold the view weakly and carry their own copy of the matched pairs.
    Components::FrameSteps::start(
        transitionDuration,
        [weak, matched](double progress) {
            auto view = weak.lock();
            if (!view) return;
            // The progress runs from 0 to 1 while the opacity falls: a quarter of the way through,
            // alpha is 0.75.
            view->setAlpha(1 - progress);
            for (const auto& one : matched)
                one.view->setTransform(Components::transformToward(one.base, one.frame, one.partner, progress));
        },
        [weak, matched, interactive] {
            auto view = weak.lock();
            if (!view) return;
            // Taken out before alpha returns to 1, otherwise the full screen would flash up again.
            // The opacity, touch flag and transforms are then reset in case the controller is
            // still held and its view is used again.
            view->removeFromSuperview();
            view->setAlpha(1);
            view->setUserInteractionEnabled(interactive);
            for (const auto& one : matched) one.view->setTransform(one.base);
        });
}

} // namespace

// If the screen is gone by the time the instruction runs, there is nothing to dismiss and the
// completion runs at once.
Sardel::NavigationInstruction dismissWithTransition(std::weak_ptr<UIKit::UIViewController> screen) {
    return Sardel::NavigationInstruction::custom([screen](const std::string&, const std::string&, bool animated,
                                                          const std::any&, Sardel::Completion completion) {
        if (auto controller = screen.lock())
            dismissDrawingTheReturn(controller, animated, std::move(completion));
        else if (completion)
            completion();
    });
}

std::shared_ptr<UIKit::UIViewController> makeCoursePickerDetail(std::shared_ptr<Vornic::AnyStore> store,
                                                                const std::any& context) {
    const auto& card = RouteContext::as<CoursePickerLogic::CardType>(context, Screen::coursePickerDetail);
    auto controller = std::make_shared<CoursePickerDetailVC>(std::move(store), CoursePickerDetailLS{}, false);
    // Has to be set before the detail is presented: the list's prepareTransition reads this course
    // to find the card the detail grows from.
    controller->updateLocalState([&](CoursePickerDetailLS& state) { state.currentCourse = fromLogicCard(card); });
    // Over the list, which the transition covers as the detail grows from its card.
    controller->modalPresentationStyle = UIKit::UIModalPresentationStyle::overCurrentContext;
    // Also decides the way back: dismissDrawingTheReturn falls back to a plain dismissal for a
    // screen without it.
    Prestal::setEnabled(*controller, true);
    auto transitions = std::make_shared<DetailTransitions>();
    transitions->screen = controller;
    Prestal::setDelegate(*controller, transitions);
    return controller;
}

std::shared_ptr<UIKit::UIViewController> makeCardDetail(std::shared_ptr<Vornic::AnyStore> store, const std::any& context) {
    const auto& card = RouteContext::as<CoursePickerLogic::CardDetailContext>(context, Screen::cardDetail);
    auto controller = std::make_shared<CardDetailVC>(std::move(store), CardDetailLocalState{}, false);
    controller->setLocalState(CardDetailLocalState{card.focus.appDefined, card.level, card.actionButtonBottomInset});
    // Over the screen of the card it grows from.
    controller->modalPresentationStyle = UIKit::UIModalPresentationStyle::overCurrentContext;
    Prestal::setEnabled(*controller, true);
    // No id is chosen here, because this screen opens from the course list and from the onboarding
    // chat; the delegate picks one when the transition starts.
    auto transitions = std::make_shared<CardDetailTransitions>();
    transitions->screen = controller;
    Prestal::setDelegate(*controller, transitions);
    return controller;
}

std::shared_ptr<UIKit::UIViewController> makeCoachPopup(std::shared_ptr<Vornic::AnyStore> store, const std::any& context) {
    const auto& question = RouteContext::as<CoachPopupLogic::Context>(context, Screen::coachPopup);
    // The context is read first here, so the question goes straight into the initial local state
    // and needs no later update.
    auto controller = std::make_shared<CoachPopup::CoachPopupVC>(
        std::move(store), CoachPopup::CoachPopupLocalState{false, question}, false);
    controller->modalPresentationStyle = UIKit::UIModalPresentationStyle::overCurrentContext;
    return controller;
}

std::shared_ptr<UIKit::UIViewController> makeOnboardingCoachPopup(std::shared_ptr<Vornic::AnyStore> store,
                                                                  const std::any& context) {
    // Made connected before the context is read: the chat's popup follows the
    // state from the start.
    auto controller =
        std::make_shared<CoachPopup::CoachPopupVC>(std::move(store), CoachPopup::CoachPopupLocalState{false, {}}, true);
    const auto& question = RouteContext::as<CoachPopupLogic::Context>(context, Screen::coachPopup);
    // The popup starts with an empty context, so the question is put in now, before the controller
    // is handed out to be presented.
    controller->updateLocalState([&](CoachPopup::CoachPopupLocalState& state) { state.context = question; });
    // Lets screens that the popup itself presents in the current context appear over the popup.
    controller->definesPresentationContext = true;
    controller->modalPresentationStyle = UIKit::UIModalPresentationStyle::overFullScreen;
    return controller;
}

void hideCoursePicker(UIKit::UIViewController& presenter, std::function<void()> completion) {
    // A presenter that shows nothing, or some screen other than the picker, has no picker to hide,
    // and the completion runs at once.
    auto navigation = std::dynamic_pointer_cast<CoursePickerNavigationVC>(presenter.presentedViewController());
    if (!navigation) {
        if (completion) completion();
        return;
    }
    // The closure waits for the sheet to slide away, so it holds the picker weakly in case it is
    // dismissed in the meantime.
    std::weak_ptr<CoursePickerNavigationVC> weak = navigation;
    auto dismiss = [weak, completion = std::move(completion)] {
        // Dismissed from below, with whatever it presents.
        auto picker = weak.lock();
        auto presenting = picker ? picker->presentingViewController() : nullptr;
        // Already dismissed during the wait: what remains is to report the end.
        if (!presenting) {
            if (completion) completion();
            return;
        }
        // Not animated, since the sheet has already been slid away when this runs.
        presenting->dismiss(false, completion);
    };
    auto list = navigation->listViewController();
    auto detail = std::dynamic_pointer_cast<CoursePickerDetailVC>(navigation->presentedViewController());
    // The detail may have been presented by the navigation controller or by the list itself, so
    // both are asked.
    if (!detail) detail = std::dynamic_pointer_cast<CoursePickerDetailVC>(list->presentedViewController());
    // With a detail open, its sheet is the one in sight, so it slides away instead of the list;
    // the dismissal afterwards removes both.
    if (detail)
        detail->hideAnimated(std::move(dismiss));
    else
        list->hideAnimated(std::move(dismiss));
}

} // namespace CoursePickerRoutes
