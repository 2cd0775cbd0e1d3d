/*
 * Keeps transition settings on views and controllers as associated objects, and wraps controller
 * changes in delegate callbacks. Push, present and dismiss first decide between the plain UIKit
 * call and a transition; a root replacement takes the transition whenever there is a key window. A
 * transition records both sides and their delegates before anything changes, since the change
 * alters which controllers are shown. The shared runner then picks the timings, announces the
 * start, changes the controllers at once and reports the end later.
 */
#include "Platform/Prestal/Prestal.hpp"

#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Dispatch/DispatchTime.hpp"
#include "Platform/UIKit/Views/UITabBarController.hpp"
#include "Platform/UIKit/Views/UIWindow.hpp"

#include <algorithm>

#include <map>
#include <sstream>

namespace Prestal {
namespace {

// The address of each constant is the key, not its value, so the two must stay separate objects
// although both hold 0.
const char viewKey = 0;
const char controllerKey = 0;

// The controller owns this and so its delegate: a delegate that holds the controller strongly
// would keep both alive.
struct ControllerSettings {
    bool enabled = false;
    std::shared_ptr<TransitionDelegate> delegate;
};

// The cast holds because only ViewSettings are stored under this key. Null means nothing was set
// or the settings were cleared; the pointer is good only until the next clear.
ViewSettings* viewSettings(const UIKit::UIView& view) {
    return static_cast<ViewSettings*>(view.associatedObject(&viewKey).get());
}

// Creates the settings on the first write only, so reading a view leaves it untouched. The
// reference outlives the local pointer because the view shares ownership.
ViewSettings& editViewSettings(UIKit::UIView& view) {
    if (auto* settings = viewSettings(view)) return *settings;
    auto settings = std::make_shared<ViewSettings>();
    view.setAssociatedObject(&viewKey, settings);
    return *settings;
}

ControllerSettings* controllerSettings(const UIKit::UIViewController& controller) {
    return static_cast<ControllerSettings*>(controller.associatedObject(&controllerKey).get());
}

ControllerSettings& editControllerSettings(UIKit::UIViewController& controller) {
    if (auto* settings = controllerSettings(controller)) return *settings;
    auto settings = std::make_shared<ControllerSettings>();
    controller.setAssociatedObject(&controllerKey, settings);
    return *settings;
}

// Goes parent first, then subviews in order. A view with an empty id is left out, yet its subviews
// are still searched.
void collect(const UIKit::UIView& view, std::vector<const UIKit::UIView*>& out) {
    if (auto* settings = viewSettings(view); settings && !settings->id.empty()) out.push_back(&view);
    for (const auto& sub : view.subviews()) collect(*sub, out);
}

// A null controller gives an empty list, as when a push starts from an empty stack. The raw
// pointers must be used before the view trees change.
std::vector<const UIKit::UIView*> identifiedViews(const std::shared_ptr<UIKit::UIViewController>& controller) {
    std::vector<const UIKit::UIView*> out;
    if (controller) collect(*controller->view(), out);
    return out;
}

// The controllers of one side of a transition: the controller and the one
// it shows (a navigation controller's top one, a tab bar's selected one).
std::vector<std::shared_ptr<UIKit::UIViewController>> side(const std::shared_ptr<UIKit::UIViewController>& controller) {
    std::vector<std::shared_ptr<UIKit::UIViewController>> out;
    if (!controller) return out;
    out.push_back(controller);
    // Looks one level down only: for a tab bar whose selected controller is a navigation
    // controller, that one is listed but not its top controller.
    if (auto navigation = std::dynamic_pointer_cast<UIKit::UINavigationController>(controller)) {
        if (auto top = navigation->topViewController()) out.push_back(top);
    } else if (auto tabs = std::dynamic_pointer_cast<UIKit::UITabBarController>(controller)) {
        if (auto selected = tabs->selectedViewController()) out.push_back(selected);
    }
    return out;
}

bool anyEnabled(const std::shared_ptr<UIKit::UIViewController>& from, const std::shared_ptr<UIKit::UIViewController>& to) {
    for (const auto& end : {from, to})
        for (const auto& controller : side(end))
            if (isEnabled(*controller)) return true;
    return false;
}

// The delegates told of a transition, each once: the destination side's
// first, then the source side's. The first that picks a handler picks it.
std::vector<std::shared_ptr<TransitionDelegate>> delegatesOf(const std::shared_ptr<UIKit::UIViewController>& from,
                                                             const std::shared_ptr<UIKit::UIViewController>& to) {
    std::vector<std::shared_ptr<TransitionDelegate>> out;
    // The order decides who picks the handler. The search in the result keeps a delegate set on
    // both a container and its shown controller from being told twice.
    for (const auto& end : {to, from})
        for (const auto& controller : side(end))
            if (auto d = delegate(*controller); d && std::find(out.begin(), out.end(), d) == out.end()) out.push_back(d);
    return out;
}

// Runs the transition around `perform`, which does the controllers' change
// without animation of its own.
void run(TransitionInfo info, std::vector<std::shared_ptr<TransitionDelegate>> delegates, std::function<void()> perform,
         std::function<void()> completion) {
    // Stands when there is no delegate or none answers, so the completion then still waits 0 + 0.3
    // seconds.
    HandlerWithTimings chosen{Handler::fade(), 0, 0.3};
    // Delegates after the first answer are not asked for a handler, but they still get the other
    // callbacks.
    for (const auto& delegate : delegates)
        if (auto picked = delegate->handler(info)) {
            chosen = *picked;
            break;
        }
    for (const auto& delegate : delegates) {
        delegate->transitionWillStart(info);
        delegate->prepare(info.from, info.to, info.kind);
    }
    perform();
    // `info` is moved only here, after its last use above. The closure holds the controllers and
    // delegates, which keeps them alive until the delayed end.
    auto finish = [info = std::move(info), delegates, completion = std::move(completion)] {
        for (const auto& delegate : delegates) {
            delegate->complete(info);
            delegate->transitionDidEnd(info);
        }
        if (completion) completion();
    };
    // Only the timings of the choice matter here: a delay of 0.1 and a duration of 0.3 end the
    // transition after 0.4 seconds. With a total of zero or less, or animations off, the end runs
    // before this function returns.
    const double total = chosen.delay + chosen.duration;
    if (total > 0 && UIKit::UIView::areAnimationsEnabled())
        Dispatch::DispatchQueue::main().asyncAfter(Dispatch::DispatchTime::now() + total, std::move(finish));
    else
        finish();
}

} // namespace

std::string describe(const Modifier& modifier) {
    std::ostringstream out;
    std::visit(
        [&](const auto& m) {
            using M = std::decay_t<decltype(m)>;
            // The last branch takes whatever is not named before it, so a new modifier with x and
            // y would print as a scale unless it gets its own branch.
            if constexpr (std::is_same_v<M, Fade>) out << "fade";
            else if constexpr (std::is_same_v<M, Position>)
                out << "position(" << (m.axis == Position::Axis::x ? "x" : "y") << ", " << m.anchor << ")";
            else if constexpr (std::is_same_v<M, Translate>) out << "translate(" << m.x << ", " << m.y << ")";
            else out << "scale(" << m.x << ", " << m.y << ")";
        },
        modifier);
    return out.str();
}

// An empty id takes the view out of later transitions but keeps its modifiers and timings.
void setId(UIKit::UIView& view, std::string id) { editViewSettings(view).id = std::move(id); }
std::string id(const UIKit::UIView& view) {
    auto* settings = viewSettings(view);
    return settings ? settings->id : std::string();
}
void setModifiers(UIKit::UIView& view, std::vector<Modifier> modifiers) {
    editViewSettings(view).modifiers = std::move(modifiers);
}
std::vector<Modifier> modifiers(const UIKit::UIView& view) {
    auto* settings = viewSettings(view);
    return settings ? settings->modifiers : std::vector<Modifier>{};
}
void setAnimationParameters(UIKit::UIView& view, AnimationParameters parameters) {
    editViewSettings(view).animationParameters = parameters;
}
AnimationParameters animationParameters(const UIKit::UIView& view) {
    auto* settings = viewSettings(view);
    return settings ? settings->animationParameters : AnimationParameters{};
}
// Drops id, modifiers and timings together; the next setter starts again from defaults.
void clear(UIKit::UIView& view) { view.setAssociatedObject(&viewKey, nullptr); }

std::string_view toString(TransitionKind kind) {
    switch (kind) {
    case TransitionKind::forward: return "forward";
    case TransitionKind::backward: return "backward";
    case TransitionKind::other: break;
    }
    return "other";
}

void setEnabled(UIKit::UIViewController& controller, bool enabled) { editControllerSettings(controller).enabled = enabled; }
// A controller that was never configured counts as disabled. The flag is separate from the
// delegate, and a root replacement does not consult it.
bool isEnabled(const UIKit::UIViewController& controller) {
    auto* settings = controllerSettings(controller);
    return settings && settings->enabled;
}
void setDelegate(UIKit::UIViewController& controller, std::shared_ptr<TransitionDelegate> delegate) {
    editControllerSettings(controller).delegate = std::move(delegate);
}
std::shared_ptr<TransitionDelegate> delegate(const UIKit::UIViewController& controller) {
    auto* settings = controllerSettings(controller);
    return settings ? settings->delegate : nullptr;
}

TransitionInfo describeTransition(const std::shared_ptr<UIKit::UIViewController>& from,
                                  const std::shared_ptr<UIKit::UIViewController>& to, TransitionKind kind) {
    TransitionInfo info{from, to, kind, {}};
    auto fromViews = identifiedViews(from);
    auto toViews = identifiedViews(to);
    // One bit per side: 1 for the source, 2 for the destination, so 3 means both. Because the bits
    // are or-ed and not added, an id used twice on one side stays at 1 and is not taken for a
    // match.
    std::map<std::string, int> counts;
    for (auto* v : fromViews) counts[id(*v)] |= 1;
    for (auto* v : toViews) counts[id(*v)] |= 2;
    auto add = [&](const std::vector<const UIKit::UIView*>& views, ViewTransition::Side side) {
        for (auto* v : views) {
            // Not null, since only views with settings and an id were collected. The settings are
            // copied, so later edits to the view do not reach the record.
            auto* settings = viewSettings(*v);
            info.views.push_back({settings->id, side, counts[settings->id] == 3, settings->modifiers,
                                  settings->animationParameters});
        }
    };
    add(fromViews, ViewTransition::Side::from);
    add(toViews, ViewTransition::Side::to);
    return info;
}

void push(const std::shared_ptr<UIKit::UINavigationController>& navigation,
          const std::shared_ptr<UIKit::UIViewController>& to, bool animated, std::function<void()> completion) {
    // Must be read before the push, which replaces the top controller; null for an empty stack.
    auto from = navigation->topViewController();
    // Only the flags of the top controller and `to` themselves count here, not that of the
    // navigation controller or of one that `to` shows.
    const bool prestal = animated && UIKit::UIView::areAnimationsEnabled() &&
                         ((from && isEnabled(*from)) || isEnabled(*to));
    if (!prestal) {
        navigation->pushViewController(to, animated);
        if (!completion) return;
        // The plain push takes no completion, so it is timed here to the standard transition
        // length.
        if (animated && UIKit::UIView::areAnimationsEnabled())
            Dispatch::DispatchQueue::main().asyncAfter(
                Dispatch::DispatchTime::now() + UIKit::UIViewController::transitionDuration, std::move(completion));
        else
            completion();
        return;
    }
    run(describeTransition(from, to, TransitionKind::forward), delegatesOf(from, to),
        [navigation, to] { navigation->pushViewController(to, false); }, std::move(completion));
}

void replaceRoot(const std::shared_ptr<UIKit::UIViewController>& to, std::function<void()> completion) {
    auto window = UIKit::UIWindow::keyWindow();
    if (!window) return;
    auto from = window->rootViewController();
    // No enabled check: the delegates of both sides are told whatever their flags. `from` may be
    // null, which leaves only the destination's views and delegates.
    run(describeTransition(from, to, TransitionKind::other), delegatesOf(from, to),
        [window, to] { window->setRootViewController(to); }, std::move(completion));
}

void present(const std::shared_ptr<UIKit::UIViewController>& presenter, const std::shared_ptr<UIKit::UIViewController>& to,
             bool animated, std::function<void()> completion) {
    // Climbs to the end of the chain: if A presents B and B presents C, presenting over A starts
    // from C.
    auto from = presenter;
    while (auto shown = from->presentedViewController()) from = shown;
    if (!animated || !UIKit::UIView::areAnimationsEnabled() || !anyEnabled(from, to)) {
        from->present(to, animated, std::move(completion));
        return;
    }
    // The inner call gets no completion because the runner calls it after the delegates; passing
    // it to both would call it twice.
    run(describeTransition(from, to, TransitionKind::forward), delegatesOf(from, to),
        [from, to] { from->present(to, false); }, std::move(completion));
}

void dismiss(const std::shared_ptr<UIKit::UIViewController>& presented, bool animated, std::function<void()> completion) {
    auto presenting = presented->presentingViewController();
    // With no presenting controller there is no destination side, so the controller's own dismiss
    // handles the call.
    if (!presenting) {
        presented->dismiss(animated, std::move(completion));
        return;
    }
    if (!animated || !UIKit::UIView::areAnimationsEnabled() || !anyEnabled(presented, presenting)) {
        presenting->dismiss(animated, std::move(completion));
        return;
    }
    // The presenting side is the destination here, so its delegates are asked for the handler
    // first.
    run(describeTransition(presented, presenting, TransitionKind::backward), delegatesOf(presented, presenting),
        [presenting] { presenting->dismiss(false); }, std::move(completion));
}


} // namespace Prestal
