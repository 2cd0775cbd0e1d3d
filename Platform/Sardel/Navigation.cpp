/*
 * Turns route ids into presentations, dismissals and root changes by asking the controllers on
 * screen. Navigator walks the controller tree under its window, keeps the routables and offers
 * them each request from the front-most back, and RoutableWithConfiguration answers from its route
 * table. Requests made during a dismissal go into a queue that timed checks on the main queue
 * drain in order. The list of ids on screen is a copy behind a mutex, refreshed as navigations
 * finish, so other threads can read it. The store actions post to the main thread and block their
 * own until the navigation reports back, and start must come before other requests.
 */
#include "Platform/Sardel/Navigation.hpp"

#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Dispatch/DispatchTime.hpp"
#include "Platform/Dispatch/Thread.hpp"
#include "Platform/Promises/Promise.hpp"
#include "Platform/UIKit/Views/UITabBarController.hpp"
#include "Platform/UIKit/Views/UIView.hpp"

#include <algorithm>

namespace Sardel {
namespace {

using UIKit::UIViewController;
using ControllerPtr = std::shared_ptr<UIViewController>;

// One screen: the controller and the children it shows; what they present
// goes to `presented`, to come after the whole screen.
void visitScreen(const ControllerPtr& controller, std::vector<ControllerPtr>& out, std::vector<ControllerPtr>& presented) {
    // The controller goes in before its descendants, so a backward walk over the result meets the
    // front-most screens first.
    out.push_back(controller);
    if (auto navigation = std::dynamic_pointer_cast<UIKit::UINavigationController>(controller)) {
        for (const auto& stacked : navigation->viewControllers()) visitScreen(stacked, out, presented);
    } else if (auto tabs = std::dynamic_pointer_cast<UIKit::UITabBarController>(controller)) {
        // The other tabs are left out, so a routable in an unselected tab neither gets requests
        // nor counts as on screen.
        if (auto selected = tabs->selectedViewController()) visitScreen(selected, out, presented);
    } else {
        for (const auto& child : controller->children()) visitScreen(child, out, presented);
    }
    // A presentation from a child is held by its container too: once only.
    if (auto modal = controller->presentedViewController())
        if (std::find(presented.begin(), presented.end(), modal) == presented.end()) presented.push_back(modal);
}

// Appends one whole screen, then each screen presented from it, recursively. With a navigation
// controller N holding A and B, where B presents M and N reports M too, the result is N, A, B, M.
// The second search, in `out`, keeps a modal that was already reached from being walked again.
void visit(const ControllerPtr& root, std::vector<ControllerPtr>& out) {
    std::vector<ControllerPtr> presented;
    visitScreen(root, out, presented);
    for (const auto& modal : presented)
        if (std::find(out.begin(), out.end(), modal) == out.end()) visit(modal, out);
}

// Calls `completion` once a transition started now is over.
void afterTransition(bool animated, Completion completion) {
    if (!completion) return;
    // Without an animation the completion runs before this call returns, so callers must be done
    // with their own state by then.
    if (animated && UIKit::UIView::areAnimationsEnabled()) {
        Dispatch::DispatchQueue::main().asyncAfter(Dispatch::DispatchTime::now() + UIViewController::transitionDuration,
                                                   std::move(completion));
    } else {
        completion();
    }
}

// The controller must already be owned by a shared_ptr, since shared_from_this throws otherwise.
ControllerPtr sharedController(UIViewController* controller) {
    return std::static_pointer_cast<UIViewController>(controller->shared_from_this());
}

// The bottom of the screen `controller` is on: up through parents and
// presenters.
ControllerPtr screenRoot(ControllerPtr controller) {
    // The parent is tried before the presenter: a child inside a presented container climbs to
    // that container first, then crosses to the screen beneath it. The loop ends at a controller
    // that has neither.
    for (;;) {
        if (auto parent = controller->parent()) controller = parent;
        else if (auto presenting = controller->presentingViewController()) controller = presenting;
        else return controller;
    }
}

// The same id may be on screen more than once; the backward walk picks the one nearest the front.
// Null when no routable on screen has the id.
ControllerPtr frontMostWithId(const ControllerPtr& root, const std::string& id) {
    auto all = controllersOnScreen(root);
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        auto* routable = dynamic_cast<Routable*>(it->get());
        if (routable && routable->routeId() == id) return *it;
    }
    return nullptr;
}

void dismissScreen(const ControllerPtr& target, std::uint8_t option, bool animated, Completion completion) {
    if (option == 1) {
        if (auto navigation = target->navigationController()) {
            auto stack = navigation->viewControllers();
            auto at = std::find(stack.begin(), stack.end(), target);
            // A target at the bottom of the stack is not popped, as that would leave the
            // navigation controller empty; it falls through to the modal dismissal below. The same
            // happens when the target is not itself an entry of the stack.
            if (at != stack.end() && at != stack.begin()) {
                // Everything above the target goes with it: hiding B in the stack A, B, C leaves
                // A.
                stack.erase(at, stack.end());
                navigation->setViewControllers(stack, animated);
                afterTransition(animated, std::move(completion));
                return;
            }
        }
    }
    // A presentation belongs to the outermost container, so the climb goes to the top parent
    // before asking who presented it. Hiding a screen inside a presented navigation controller
    // therefore dismisses the whole controller.
    ControllerPtr modal = target;
    while (auto parent = modal->parent()) modal = parent;
    if (auto presenting = modal->presentingViewController()) {
        presenting->dismiss(animated, std::move(completion));
    } else if (completion) {
        completion(); // the root of the window: nothing to dismiss
    }
}

Foundation::Error navigatorError(Navigator::ErrorCode code, std::string description) {
    return Foundation::Error(Navigator::errorDomain, code, std::move(description));
}

} // namespace

std::string NavigationRequest::description() const {
    return (kind == Kind::show ? "show(" : "hide(") + routeId + ")";
}

// Show and hide of one id differ in the lowest bit: an id hashing to 21 gives 42 for show and 43
// for hide. Equality compares the same two fields, which the map needs to find entries.
std::size_t NavigationRequestHash::operator()(const NavigationRequest& request) const noexcept {
    return std::hash<std::string>()(request.routeId) * 2 + (request.kind == NavigationRequest::Kind::hide ? 1 : 0);
}

RouteTable::RouteTable(std::initializer_list<std::pair<NavigationRequest, NavigationInstruction>> entries) {
    for (const auto& [request, instruction] : entries) add(request, instruction);
}

void RouteTable::add(NavigationRequest request, NavigationInstruction instruction) {
    // Checked first because emplace would silently keep the earlier entry and drop this one.
    if (entries_.count(request))
        Runtime::fatalError("Duplicate navigation request in a route table: " + request.description());
    entries_.emplace(std::move(request), std::move(instruction));
}

// The pointer leads into the table and is good only while the table lives. Null means the request
// is not listed.
const NavigationInstruction* RouteTable::find(const NavigationRequest& request) const {
    auto found = entries_.find(request);
    return found == entries_.end() ? nullptr : &found->second;
}

bool RoutableWithConfiguration::show(const std::string& id, const std::string& from, bool animated,
                                     const std::any& context, Completion completion) {
    return perform(NavigationRequest::show(id), from, animated, context, std::move(completion));
}

bool RoutableWithConfiguration::hide(const std::string& id, const std::string& from, bool animated,
                                     const std::any& context, bool trailing, Completion completion) {
    (void)trailing;
    return perform(NavigationRequest::hide(id), from, animated, context, std::move(completion));
}

bool RoutableWithConfiguration::perform(const NavigationRequest& request, const std::string& from, bool animated,
                                        const std::any& context, Completion completion) {
    // Kept in a local for the whole call, because `instruction` points into it while the builder
    // or custom function runs.
    const RouteTable table = routeTable();
    const NavigationInstruction* instruction = table.find(request);
    // False sends the navigator on to the next routable behind this one; the completion is left
    // uncalled so that the one that handles the request can call it.
    if (!instruction) return false;
    // Routable and UIViewController are separate bases of the concrete screen, so getting from one
    // to the other takes a dynamic_cast.
    auto* self = dynamic_cast<UIViewController*>(this);
    Runtime::precondition(self != nullptr, "A routable with a route table is a view controller");
    if (const auto* present = std::get_if<NavigationInstruction::Present>(&instruction->kind)) {
        ControllerPtr next = present->builder(context);
        Runtime::precondition(next != nullptr, "The route table's builder for " + request.description() + " gave no controller");
        // A screen that already presents one shows the next over it.
        ControllerPtr presenter = sharedController(self);
        while (auto shown = presenter->presentedViewController()) presenter = shown;
        presenter->present(next, animated, std::move(completion));
    } else if (const auto* dismiss = std::get_if<NavigationInstruction::Dismiss>(&instruction->kind)) {
        // The search starts from the bottom of everything on screen, not from this controller, so
        // a routable can dismiss a screen that lies in front of it or behind it. When none is
        // found, the request still counts as handled and completes.
        ControllerPtr target = frontMostWithId(screenRoot(sharedController(self)), request.routeId);
        if (target) dismissScreen(target, dismiss->option, animated, std::move(completion));
        else if (completion) completion();
    } else {
        std::get<NavigationInstruction::Custom>(instruction->kind).perform(request.routeId, from, animated, context,
                                                                           std::move(completion));
    }
    return true;
}

std::vector<ControllerPtr> controllersOnScreen(const ControllerPtr& root) {
    std::vector<ControllerPtr> out;
    if (root) visit(root, out);
    return out;
}

bool Navigator::start(std::shared_ptr<RootInstaller> rootInstaller, std::shared_ptr<UIKit::UIWindow> window,
                      const std::string& rootId, const std::any& context, Completion completion) {
    Runtime::precondition(rootInstaller != nullptr && window != nullptr, "The navigator starts with an installer and a window");
    installer_ = std::move(rootInstaller);
    // Held weakly, so the navigator does not keep the window alive. It is set before the
    // installation because the callback below reads the screen through it, possibly before
    // installRoot returns.
    window_ = window;
    std::weak_ptr<Navigator> weak = weak_from_this();
    // The installer may keep the callback longer than the navigator lives, hence the weak pointer;
    // the caller's completion runs either way.
    return installer_->installRoot(rootId, context, [weak, completion = std::move(completion)] {
        if (auto self = weak.lock()) self->refreshIdentifiers();
        if (completion) completion();
    });
}

// Each raw Routable pointer travels with the shared_ptr of its controller, which keeps it valid
// even if a navigation removes that controller while the list is in use. The list is empty once
// the window is gone.
std::vector<std::pair<ControllerPtr, Routable*>> Navigator::routablesOnScreen() const {
    std::vector<std::pair<ControllerPtr, Routable*>> out;
    auto window = window_.lock();
    if (!window) return out;
    for (auto& controller : controllersOnScreen(window->rootViewController()))
        if (auto* routable = dynamic_cast<Routable*>(controller.get())) out.emplace_back(controller, routable);
    return out;
}

void Navigator::refreshIdentifiers() {
    std::vector<std::string> ids;
    for (const auto& entry : routablesOnScreen()) ids.push_back(entry.second->routeId());
    // The ids are gathered before locking, so the screens' own routeId code runs outside the lock
    // and readers wait just for the move.
    std::lock_guard guard(identifiersLock_);
    identifiers_ = std::move(ids);
}

std::vector<std::string> Navigator::currentRoutableIdentifiers() const {
    std::lock_guard guard(identifiersLock_);
    return identifiers_;
}

bool Navigator::dismissalUnderWay() const {
    auto window = window_.lock();
    if (!window) return false;
    const auto all = controllersOnScreen(window->rootViewController());
    return std::any_of(all.begin(), all.end(), [](const ControllerPtr& controller) { return controller->isBeingDismissed(); });
}

void Navigator::whenSettled(std::function<void()> request) {
    // A non-empty queue makes a new request wait even when nothing is being dismissed; otherwise
    // it would overtake the earlier ones.
    if (waiting_.empty() && !dismissalUnderWay()) return request();
    // The first request to wait sets the deadline, one full transition from now. Later ones join
    // the queue without pushing it back.
    if (waiting_.empty()) settledBy_ = Dispatch::DispatchTime::now() + UIViewController::transitionDuration;
    waiting_.push_back(std::move(request));
    scheduleCheck();
}

// Looks again a frame later, or when a dismissal under way now has surely
// ended (it began before now) if that is sooner.
void Navigator::scheduleCheck() {
    // One check is pending at a time, however many requests are waiting.
    if (checkScheduled_) return;
    checkScheduled_ = true;
    std::weak_ptr<Navigator> weak = weak_from_this();
    Dispatch::DispatchQueue::main().asyncAfter(std::min(Dispatch::DispatchTime::now() + 1.0 / 60, settledBy_), [weak] {
        if (auto self = weak.lock()) self->runWaiting();
    });
}

void Navigator::runWaiting() {
    // Cleared before anything runs, so that a request made from inside the loop, or the end of
    // this method, can schedule the next check.
    checkScheduled_ = false;
    // A request may start a dismissal of its own: the rest wait for it.
    while (!waiting_.empty() && !dismissalUnderWay()) {
        // Taken off the queue before it runs, since the request may call back into the navigator
        // and change the queue.
        auto request = std::move(waiting_.front());
        waiting_.pop_front();
        request();
    }
    if (waiting_.empty()) return;
    const auto now = Dispatch::DispatchTime::now();
    // A deadline already past is renewed. Left as it was, it would win the minimum in
    // scheduleCheck and the checks would follow one another with no pause.
    if (settledBy_ <= now) settledBy_ = now + UIViewController::transitionDuration;
    scheduleCheck();
}

void Navigator::show(const std::string& id, bool animated, const std::any& context, Done done) {
    if (!installer_) return done(tl::unexpected(navigatorError(notStarted, "The navigator has not been started")));
    // The closure copies its arguments because it may run after this call has returned. A plain
    // `this` is enough: the closure runs at once or sits in `waiting_`, which belongs to the
    // navigator, and runWaiting is called with a shared_ptr held.
    whenSettled([this, id, animated, context, done = std::move(done)] { showNow(id, animated, context, done); });
}

void Navigator::hide(const std::string& id, bool animated, const std::any& context, bool trailing, Done done) {
    if (!installer_) return done(tl::unexpected(navigatorError(notStarted, "The navigator has not been started")));
    whenSettled([this, id, animated, context, trailing, done = std::move(done)] {
        hideNow(id, animated, context, trailing, done);
    });
}

void Navigator::navigate(const std::vector<std::string>& path, bool animated, const std::any& context, Done done) {
    if (!installer_) return done(tl::unexpected(navigatorError(notStarted, "The navigator has not been started")));
    whenSettled([this, path, animated, context, done = std::move(done)] { navigateNow(path, animated, context, done); });
}

void Navigator::showNow(const std::string& id, bool animated, const std::any& context, Done done) {
    auto routables = routablesOnScreen();
    // The source is the front-most routable, whichever one ends up handling the request; it is
    // empty when there is none.
    const std::string from = routables.empty() ? std::string() : routables.back().second->routeId();
    std::weak_ptr<Navigator> weak = weak_from_this();
    // Every routable asked gets a copy, so one that answers false must not call it, or `done`
    // would run more than once.
    auto finish = [weak, done] {
        if (auto self = weak.lock()) self->refreshIdentifiers();
        done({});
    };
    for (auto it = routables.rbegin(); it != routables.rend(); ++it)
        if (it->second->show(id, from, animated, context, finish)) return;
    done(tl::unexpected(navigatorError(unhandledShow, "No screen on display shows \"" + id + "\"")));
}

void Navigator::hideNow(const std::string& id, bool animated, const std::any& context, bool trailing, Done done) {
    auto routables = routablesOnScreen();
    const bool onScreen = std::any_of(routables.begin(), routables.end(),
                                      [&](const auto& entry) { return entry.second->routeId() == id; });
    std::weak_ptr<Navigator> weak = weak_from_this();
    auto finish = [weak, done] {
        if (auto self = weak.lock()) self->refreshIdentifiers();
        done({});
    };
    // Hiding something that is not there succeeds, but the id list is still refreshed.
    if (!onScreen) return finish();
    // back() has an element here: the route was found on screen, so the list is not empty.
    const std::string from = routables.back().second->routeId();
    for (auto it = routables.rbegin(); it != routables.rend(); ++it)
        if (it->second->hide(id, from, animated, context, trailing, finish)) return;
    finish();
}

void Navigator::navigateNow(const std::vector<std::string>& path, bool animated, const std::any& context, Done done) {
    if (path.empty()) return done({});
    auto routables = routablesOnScreen();
    // The comparison is with the first routable from the root, which may sit inside a plain
    // container such as a navigation controller. On a match the installed root and whatever is
    // shown over it stay.
    if (!routables.empty() && routables.front().second->routeId() == path.front())
        return showPath(path, 1, animated, context, std::move(done));
    std::weak_ptr<Navigator> weak = weak_from_this();
    // An installer that answers false must leave the callback uncalled, because the failure is
    // reported through `done` below.
    const bool installed = installer_->installRoot(path.front(), context, [weak, path, animated, context, done] {
        if (auto self = weak.lock()) self->showPath(path, 1, animated, context, done);
    });
    if (!installed) done(tl::unexpected(navigatorError(noRoot, "No root is installed for \"" + path.front() + "\"")));
}

// Shows the path one step at a time, each from the completion of the one before. For home, list,
// detail with home and list on screen, index 1 is skipped, index 2 shows detail, and index 3
// reaches the end and completes.
void Navigator::showPath(std::vector<std::string> path, std::size_t index, bool animated, std::any context, Done done) {
    // The previous step changed the screen, so the ids are read again before deciding whether the
    // next one is already there.
    refreshIdentifiers();
    if (index >= path.size()) return done({});
    const std::string id = path[index];
    auto ids = currentRoutableIdentifiers();
    std::weak_ptr<Navigator> weak = weak_from_this();
    if (std::find(ids.begin(), ids.end(), id) != ids.end())
        return showPath(std::move(path), index + 1, animated, std::move(context), std::move(done));
    // Calls showNow directly, so the steps do not line up behind waiting requests. A failed step
    // ends the path with its error, and the screens shown before it stay.
    showNow(id, animated, context, [weak, path, index, animated, context, done](tl::expected<void, Foundation::Error> result) {
        auto self = weak.lock();
        if (!result || !self) return done(result);
        self->showPath(path, index + 1, animated, context, done);
    });
}

namespace {

// Runs `body` on the main thread with the store's navigator and waits for it.
tl::expected<void, Foundation::Error> navigateOnMain(
    const Vornic::AnySideEffectContext& context,
    std::function<void(const std::shared_ptr<Navigator>&, Navigator::Done)> body) {
    // Waiting on the main thread would block the very queue that has to run `body`, and neither
    // would finish.
    if (Dispatch::Thread::isMainThread())
        Runtime::fatalError("Navigation actions wait for the main thread: the store's side effects must run off it");
    auto provider = std::dynamic_pointer_cast<NavigationProvider>(context.anyDependencies());
    if (!provider) Runtime::fatalError("The store's dependencies give no navigator");
    auto navigator = provider->navigator();
    if (!navigator) Runtime::fatalError("The store's dependencies give no navigator");
    Promises::Promise<void> done;
    // The block holds the navigator by shared_ptr, so it lives at least until `body` has been
    // called, even if the store lets go of it.
    Dispatch::DispatchQueue::main().async([navigator, body = std::move(body), done] {
        body(navigator, [done](tl::expected<void, Foundation::Error> result) {
            if (result) done.fulfill();
            else done.reject(std::move(result).error());
        });
    });
    // Blocks until `done` is called. This also keeps the action alive while `body` runs, which the
    // actions below count on when they capture `this`; returning earlier would leave that pointer
    // dangling.
    return done.wait();
}

} // namespace

tl::expected<void, Foundation::Error> Show::sideEffect(const Vornic::AnySideEffectContext& sideEffectContext) const {
    return navigateOnMain(sideEffectContext, [this](const std::shared_ptr<Navigator>& navigator, Navigator::Done done) {
        navigator->show(id, animated, this->context, std::move(done));
    });
}

tl::expected<void, Foundation::Error> Hide::sideEffect(const Vornic::AnySideEffectContext& sideEffectContext) const {
    return navigateOnMain(sideEffectContext, [this](const std::shared_ptr<Navigator>& navigator, Navigator::Done done) {
        navigator->hide(id, animated, this->context, trailing, std::move(done));
    });
}

tl::expected<void, Foundation::Error> Navigate::sideEffect(const Vornic::AnySideEffectContext& sideEffectContext) const {
    return navigateOnMain(sideEffectContext, [this](const std::shared_ptr<Navigator>& navigator, Navigator::Done done) {
        navigator->navigate(path, animated, this->context, std::move(done));
    });
}

} // namespace Sardel
