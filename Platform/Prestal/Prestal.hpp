#pragma once

#include "Platform/UIKit/Drawing/Geometry.hpp"
#include "Platform/UIKit/Views/UIView.hpp"
#include "Platform/UIKit/Views/UIViewController.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

// View transitions between controllers. Views carry an id and modifiers; a
// transition between two enabled controllers pairs the views that share an id
// and applies the modifiers to the others. The drawing does nothing here: the
// transition runs on the main clock, and what it did is told to its delegate.
namespace Prestal {

struct Fade {
    bool operator==(const Fade&) const = default;
};
// Comes in from an anchor on one axis (the anchor's number as the caller
// gives it).
struct Position {
    enum class Axis { x, y };
    Axis axis = Axis::y;
    double anchor = 0;
    bool operator==(const Position&) const = default;
};
struct Translate {
    UIKit::CGFloat x = 0, y = 0;
    bool operator==(const Translate&) const = default;
};
struct Scale {
    UIKit::CGFloat x = 1, y = 1;
    bool operator==(const Scale&) const = default;
};
using Modifier = std::variant<Fade, Position, Translate, Scale>;
std::string describe(const Modifier& modifier);

// Two optional timings of a view's part of a transition.
struct AnimationParameters {
    std::optional<double> duration;
    std::optional<double> delay;
    bool operator==(const AnimationParameters&) const = default;
};

// A view's transition settings; setting empty values clears them.
struct ViewSettings {
    std::string id;
    std::vector<Modifier> modifiers;
    AnimationParameters animationParameters;
};
void setId(UIKit::UIView& view, std::string id);
std::string id(const UIKit::UIView& view);
void setModifiers(UIKit::UIView& view, std::vector<Modifier> modifiers);
std::vector<Modifier> modifiers(const UIKit::UIView& view);
void setAnimationParameters(UIKit::UIView& view, AnimationParameters parameters);
AnimationParameters animationParameters(const UIKit::UIView& view);
void clear(UIKit::UIView& view);

// How a transition moves.
enum class TransitionKind { forward, backward, other };
std::string_view toString(TransitionKind kind);

// One view's part in a transition: the id, on which side it is, whether it has
// a partner on the other side (then it moves to it), and its settings.
struct ViewTransition {
    enum class Side { from, to };
    std::string id;
    Side side = Side::from;
    bool matched = false;
    std::vector<Modifier> modifiers;
    AnimationParameters animationParameters;
};

struct TransitionInfo {
    std::shared_ptr<UIKit::UIViewController> from;
    std::shared_ptr<UIKit::UIViewController> to;
    TransitionKind kind = TransitionKind::other;
    std::vector<ViewTransition> views;
};

// What draws the transition; fade and the growth from a card are given.
struct Handler {
    std::string name;
    std::optional<UIKit::CGRect> fromFrame;
    std::optional<UIKit::CGFloat> fromAlpha;
    static Handler fade() { return {"fade", std::nullopt, std::nullopt}; }
    static Handler from(UIKit::CGRect frame, UIKit::CGFloat alpha) { return {"from", frame, alpha}; }
};

// The handler a delegate picks with its timings (delay, duration).
struct HandlerWithTimings {
    Handler handler;
    double delay = 0;
    double duration = 0.3;
};

class TransitionDelegate {
public:
    virtual ~TransitionDelegate() = default;
    // None: the default (fade, 0, 0.3).
    virtual std::optional<HandlerWithTimings> handler(const TransitionInfo& info) { (void)info; return std::nullopt; }
    virtual void transitionWillStart(const TransitionInfo& info) { (void)info; }
    virtual void prepare(const std::shared_ptr<UIKit::UIViewController>& from,
                         const std::shared_ptr<UIKit::UIViewController>& to, TransitionKind kind) {
        (void)from, (void)to, (void)kind;
    }
    virtual void complete(const TransitionInfo& info) { (void)info; }
    virtual void transitionDidEnd(const TransitionInfo& info) { (void)info; }
};

// Per controller: whether its transitions go through Prestal, and its delegate.
void setEnabled(UIKit::UIViewController& controller, bool enabled);
bool isEnabled(const UIKit::UIViewController& controller);
void setDelegate(UIKit::UIViewController& controller, std::shared_ptr<TransitionDelegate> delegate);
std::shared_ptr<TransitionDelegate> delegate(const UIKit::UIViewController& controller);

// The views with an id in the tree of `root`, pairing them with those of
// `other` (the other side).
TransitionInfo describeTransition(const std::shared_ptr<UIKit::UIViewController>& from,
                                  const std::shared_ptr<UIKit::UIViewController>& to, TransitionKind kind);

// Pushes `to` on `navigation`. With an enabled controller on either side and
// animation on, the delegates of both sides (each side being a controller and
// the one it shows: a navigation controller's top one, a tab bar's selected
// one; the destination's first) see, in order: handler (the first answer
// wins), transitionWillStart, prepare, then, once the timings have passed on
// the main clock, complete and transitionDidEnd; the completion runs last.
void push(const std::shared_ptr<UIKit::UINavigationController>& navigation,
          const std::shared_ptr<UIKit::UIViewController>& to, bool animated, std::function<void()> completion = {});

// Presents `to` modally over `presenter` (over what it already presents),
// through a forward transition as push does when a controller of either side
// is enabled and animation is on; otherwise as a plain presentation.
void present(const std::shared_ptr<UIKit::UIViewController>& presenter, const std::shared_ptr<UIKit::UIViewController>& to,
             bool animated, std::function<void()> completion = {});
// Dismisses the presented controller `presented` (with what it presents),
// through a backward transition from it to its presenting controller, under
// the same conditions.
void dismiss(const std::shared_ptr<UIKit::UIViewController>& presented, bool animated, std::function<void()> completion = {});

// Replaces the key window's root with `to` through a transition (kind
// other), then calls the completion. Without a key window nothing happens and
// the completion is not called.
void replaceRoot(const std::shared_ptr<UIKit::UIViewController>& to, std::function<void()> completion = {});

} // namespace Prestal
