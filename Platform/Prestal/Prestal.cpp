#include "Platform/Prestal/Prestal.hpp"

#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Dispatch/DispatchTime.hpp"
#include "Platform/UIKit/UIWindow.hpp"

#include <map>
#include <sstream>

namespace Prestal {
namespace {

const char viewKey = 0;
const char controllerKey = 0;

struct ControllerSettings {
    bool enabled = false;
    std::shared_ptr<TransitionDelegate> delegate;
};

ViewSettings* viewSettings(const UIKit::UIView& view) {
    return static_cast<ViewSettings*>(view.associatedObject(&viewKey).get());
}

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

void collect(const UIKit::UIView& view, std::vector<const UIKit::UIView*>& out) {
    if (auto* settings = viewSettings(view); settings && !settings->id.empty()) out.push_back(&view);
    for (const auto& sub : view.subviews()) collect(*sub, out);
}

std::vector<const UIKit::UIView*> identifiedViews(const std::shared_ptr<UIKit::UIViewController>& controller) {
    std::vector<const UIKit::UIView*> out;
    if (controller) collect(*controller->view(), out);
    return out;
}

// Runs the transition around `perform`, which does the controllers' change
// without animation of its own.
void run(TransitionInfo info, std::shared_ptr<TransitionDelegate> delegate, std::function<void()> perform,
         std::function<void()> completion) {
    HandlerWithTimings chosen{Handler::fade(), 0, 0.3};
    if (delegate)
        if (auto picked = delegate->handler(info)) chosen = *picked;
    if (delegate) {
        delegate->transitionWillStart(info);
        delegate->prepare(info.from, info.to, info.kind);
    }
    perform();
    auto finish = [info = std::move(info), delegate, completion = std::move(completion)] {
        if (delegate) {
            delegate->complete(info);
            delegate->transitionDidEnd(info);
        }
        if (completion) completion();
    };
    const double total = chosen.delay + chosen.duration;
    if (total > 0 && UIKit::UIView::areAnimationsEnabled())
        Dispatch::DispatchQueue::main().asyncAfter(Dispatch::DispatchTime::now() + total, std::move(finish));
    else
        finish();
}

std::shared_ptr<TransitionDelegate> pickDelegate(const std::shared_ptr<UIKit::UIViewController>& from,
                                                 const std::shared_ptr<UIKit::UIViewController>& to) {
    if (to)
        if (auto d = delegate(*to)) return d;
    return from ? delegate(*from) : nullptr;
}

} // namespace

std::string describe(const Modifier& modifier) {
    std::ostringstream out;
    std::visit(
        [&](const auto& m) {
            using M = std::decay_t<decltype(m)>;
            if constexpr (std::is_same_v<M, Fade>) out << "fade";
            else if constexpr (std::is_same_v<M, Position>)
                out << "position(" << (m.axis == Position::Axis::x ? "x" : "y") << ", " << m.anchor << ")";
            else if constexpr (std::is_same_v<M, Translate>) out << "translate(" << m.x << ", " << m.y << ")";
            else out << "scale(" << m.x << ", " << m.y << ")";
        },
        modifier);
    return out.str();
}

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
    std::map<std::string, int> counts;
    for (auto* v : fromViews) counts[id(*v)] |= 1;
    for (auto* v : toViews) counts[id(*v)] |= 2;
    auto add = [&](const std::vector<const UIKit::UIView*>& views, ViewTransition::Side side) {
        for (auto* v : views) {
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
    auto from = navigation->topViewController();
    const bool prestal = animated && UIKit::UIView::areAnimationsEnabled() &&
                         ((from && isEnabled(*from)) || isEnabled(*to));
    if (!prestal) {
        navigation->pushViewController(to, animated);
        if (!completion) return;
        if (animated && UIKit::UIView::areAnimationsEnabled())
            Dispatch::DispatchQueue::main().asyncAfter(
                Dispatch::DispatchTime::now() + UIKit::UIViewController::transitionDuration, std::move(completion));
        else
            completion();
        return;
    }
    run(describeTransition(from, to, TransitionKind::forward), pickDelegate(from, to),
        [navigation, to] { navigation->pushViewController(to, false); }, std::move(completion));
}

void replaceRoot(const std::shared_ptr<UIKit::UIViewController>& to, std::function<void()> completion) {
    auto window = UIKit::UIWindow::keyWindow();
    if (!window) return;
    auto from = window->rootViewController();
    run(describeTransition(from, to, TransitionKind::other), pickDelegate(from, to),
        [window, to] { window->setRootViewController(to); }, std::move(completion));
}

} // namespace Prestal
