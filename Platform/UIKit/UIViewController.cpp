/*
 * Keeps the links between view controllers: who presents whom, who is whose child, and the
 * navigation stack built on the child list. Owning pointers run from presenter to presented and
 * from parent to child, while the links back are weak, so each change sets or clears both ends.
 * The navigation controller has no list of its own: pushing, popping and replacing go through
 * addChild() and removeFromParent(), and the last child is the top.
 */
#include "Platform/UIKit/UIViewController.hpp"

#include "Platform/Runtime/FatalError.hpp"
#include "Platform/Runtime/Log.hpp"
#include "Platform/UIKit/UIScreen.hpp"

#include <algorithm>

namespace UIKit {

namespace {
std::shared_ptr<UIViewController> self(UIViewController* controller) {
    // Needs a shared owner, so it can't be used in a constructor, where there is none yet.
    auto shared = controller->weak_from_this().lock();
    Runtime::precondition(shared != nullptr, "View controllers are made with std::make_shared");
    return std::static_pointer_cast<UIViewController>(shared);
}

void warn(std::string_view message) { Runtime::Log::write(Runtime::Log::Level::error, "UIKit", "presentation", message); }
} // namespace

UIViewController::UIViewController() = default;
UIViewController::~UIViewController() = default;

std::shared_ptr<UIView> UIViewController::view() {
    if (!view_) {
        // view_ is set before viewDidLoad() so that the hook can call view() without loading
        // again. A loadView() override must not call view(), which would still find view_ empty
        // and recurse.
        view_ = loadView();
        Runtime::precondition(view_ != nullptr, "loadView() must make a view");
        viewDidLoad();
    }
    return view_;
}

std::shared_ptr<UIView> UIViewController::loadView() {
    return std::make_shared<UIView>(UIScreen::main().bounds());
}

void UIViewController::present(const std::shared_ptr<UIViewController>& controller, bool,
                               std::function<void()> completion) {
    Runtime::precondition(controller != nullptr, "Can't present a missing view controller");
    Runtime::precondition(controller.get() != this, "Can't present a view controller over itself");
    if (presented_) {
        warn("Attempt to present a view controller on a view controller which is already presenting");
        return;
    }
    if (controller->presenting_.lock()) {
        warn("Attempt to present a view controller that is already presented");
        return;
    }
    presented_ = controller;
    controller->presenting_ = self(this);
    // Runs last, so the completion already sees both links in place.
    if (completion) completion();
}

void UIViewController::dismiss(bool animated, std::function<void()> completion) {
    if (presented_) {
        // Everything above goes with it.
        auto top = presented_;
        // Unwinds from the top: if A presents B and B presents C, A's call has B drop C before A
        // drops B. The inner call gets no completion, so the caller's runs once, at the end.
        if (top->presented_) top->dismiss(animated);
        top->presenting_.reset();
        presented_.reset();
        if (completion) completion();
        return;
    }
    if (auto presenting = presenting_.lock()) {
        // The presenter drops this controller and may have been its last owner, so no member is
        // touched after this call.
        presenting->dismiss(animated, std::move(completion));
        return;
    }
    if (completion) completion();
}

void UIViewController::addChild(const std::shared_ptr<UIViewController>& child) {
    Runtime::precondition(child != nullptr && child.get() != this, "Can't add a view controller as its own child");
    // A controller that is already a child keeps its place in the list.
    if (child->parent().get() == this) return;
    child->removeFromParent();
    children_.push_back(child);
    child->parent_ = self(this);
}

void UIViewController::removeFromParent() {
    auto parent = parent_.lock();
    if (!parent) return;
    // Keeps this controller alive if the parent's list was its last owner, since parent_ is still
    // to be reset.
    auto keep = self(this);
    auto& siblings = parent->children_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), keep), siblings.end());
    parent_.reset();
}

std::shared_ptr<UINavigationController> UIViewController::navigationController() {
    for (auto current = self(this); current; current = current->parent()) {
        if (auto navigation = std::dynamic_pointer_cast<UINavigationController>(current)) {
            // The search starts at this controller but passes over it, so a navigation controller
            // gets the one around it, if any.
            if (navigation.get() != this) return navigation;
        }
    }
    return nullptr;
}

std::shared_ptr<UINavigationController> UINavigationController::rootViewController(
    std::shared_ptr<UIViewController> root) {
    auto navigation = std::make_shared<UINavigationController>();
    navigation->pushViewController(root, false);
    return navigation;
}

void UINavigationController::setViewControllers(const std::vector<std::shared_ptr<UIViewController>>& controllers,
                                                bool) {
    // A copy, because removeFromParent() erases from the list being walked.
    auto old = children();
    for (auto& controller : old) controller->removeFromParent();
    for (auto& controller : controllers) addChild(controller);
}

void UINavigationController::pushViewController(const std::shared_ptr<UIViewController>& controller, bool) {
    Runtime::precondition(controller != nullptr, "Can't push a missing view controller");
    if (std::dynamic_pointer_cast<UINavigationController>(controller))
        Runtime::fatalError("Pushing a navigation controller is not supported");
    auto current = children();
    // addChild() would quietly ignore a repeat, so it is caught here.
    if (std::find(current.begin(), current.end(), controller) != current.end())
        Runtime::fatalError("Pushing the same view controller instance more than once is not supported");
    addChild(controller);
}

std::shared_ptr<UIViewController> UINavigationController::popViewController(bool) {
    auto current = children();
    if (current.size() <= 1) return nullptr;
    auto top = current.back();
    top->removeFromParent();
    return top;
}

std::vector<std::shared_ptr<UIViewController>> UINavigationController::popToRootViewController(bool) {
    auto current = children();
    std::vector<std::shared_ptr<UIViewController>> removed;
    // Starts above the root and collects from the bottom up: [A, B, C] leaves [A] and gives [B,
    // C].
    for (std::size_t i = 1; i < current.size(); ++i) {
        current[i]->removeFromParent();
        removed.push_back(current[i]);
    }
    return removed;
}

std::shared_ptr<UIViewController> UINavigationController::topViewController() const {
    return children().empty() ? nullptr : children().back();
}

std::shared_ptr<UIViewController> UINavigationController::visibleViewController() const {
    auto top = topViewController();
    if (auto presented = presentedViewController()) return presented;
    return top;
}

} // namespace UIKit
