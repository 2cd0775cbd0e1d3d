#pragma once

#include "Platform/UIKit/Drawing/CALayer.hpp"
#include "Platform/UIKit/Drawing/CGAffineTransform.hpp"
#include "Platform/UIKit/Drawing/Geometry.hpp"
#include "Platform/UIKit/Drawing/UIColor.hpp"
#include "Platform/UIKit/Views/UIResponder.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace UIKit {

class UIWindow;
class UIViewController;
class UIGestureRecognizer;

// How a view places its content inside its bounds.
enum class UIViewContentMode { scaleToFill, scaleAspectFit, scaleAspectFill, center };

enum class UISemanticContentAttribute { unspecified, playback, spatial, forceLeftToRight, forceRightToLeft };
enum class UIUserInterfaceLayoutDirection { leftToRight, rightToLeft };
enum class UIUserInterfaceStyle { unspecified, light, dark };

// Options of a view animation, as bits.
struct UIViewAnimationOptions {
    std::uint64_t rawValue = 0;
    static constexpr UIViewAnimationOptions layoutSubviews() { return {1u << 0}; }
    static constexpr UIViewAnimationOptions allowUserInteraction() { return {1u << 1}; }
    static constexpr UIViewAnimationOptions beginFromCurrentState() { return {1u << 2}; }
    static constexpr UIViewAnimationOptions repeat() { return {1u << 3}; }
    static constexpr UIViewAnimationOptions autoreverse() { return {1u << 4}; }
    static constexpr UIViewAnimationOptions curveEaseInOut() { return {0}; }
    static constexpr UIViewAnimationOptions curveEaseIn() { return {1u << 16}; }
    static constexpr UIViewAnimationOptions curveEaseOut() { return {2u << 16}; }
    static constexpr UIViewAnimationOptions curveLinear() { return {3u << 16}; }
    static constexpr UIViewAnimationOptions transitionCrossDissolve() { return {5u << 20}; }
    constexpr bool contains(UIViewAnimationOptions o) const { return (rawValue & o.rawValue) == o.rawValue; }
    friend constexpr UIViewAnimationOptions operator|(UIViewAnimationOptions a, UIViewAnimationOptions b) {
        return {a.rawValue | b.rawValue};
    }
    friend constexpr bool operator==(UIViewAnimationOptions, UIViewAnimationOptions) = default;
};

// What an animation call asked for, as recorded for tests.
struct UIViewAnimationRecord {
    enum class Kind { animate, spring, transition, propertyAnimator };
    Kind kind = Kind::animate;
    double duration = 0;
    double delay = 0;
    UIViewAnimationOptions options;
    std::optional<CGFloat> dampingRatio;
    std::optional<CGFloat> initialVelocity;
};

// A rectangle of the interface and its place in the view tree: bounds in its
// own coordinates, a centre and transform in its superview's, its layer,
// subviews in drawing order (last on top) and gesture recognisers. A superview
// keeps its subviews alive; a subview knows its superview weakly. Views are
// made with std::make_shared and used on the main thread.
//
// Layout: a view that needs layout (new, resized, or marked with
// setNeedsLayout) gets layoutSubviews() in the next layout pass, which the
// runner runs before it draws, hit-tests or dumps the tree; layoutIfNeeded()
// runs it at once for a subtree.
class UIView : public UIResponder {
public:
    explicit UIView(CGRect frame = CGRect());
    ~UIView() override;
    // A view drawn by a layer of another kind (a player's picture): `layer`
    // becomes the view's own layer.
    UIView(CGRect frame, std::shared_ptr<CALayer> layer);

    // Geometry. The frame is the box of the transformed bounds in the
    // superview; setting it is meant for views without a transform.
    CGRect frame() const;
    void setFrame(CGRect frame);
    CGRect bounds() const { return bounds_; }
    void setBounds(CGRect bounds);
    CGPoint center() const { return center_; }
    void setCenter(CGPoint center);
    const CGAffineTransform& transform() const { return transform_; }
    void setTransform(const CGAffineTransform& transform);

    // The view's own layer; its frame follows the view's.
    CALayer& layer() { return *layer_; }
    const CALayer& layer() const { return *layer_; }

    bool isHidden() const { return layer_->isHidden; }
    void setHidden(bool hidden) { layer_->isHidden = hidden; }
    CGFloat alpha() const { return layer_->opacity; }
    void setAlpha(CGFloat alpha) { layer_->opacity = alpha; }
    const std::optional<UIColor>& backgroundColor() const { return layer_->backgroundColor; }
    void setBackgroundColor(std::optional<UIColor> color) { layer_->backgroundColor = std::move(color); }
    bool clipsToBounds() const { return layer_->masksToBounds; }
    void setClipsToBounds(bool clips) { layer_->masksToBounds = clips; }
    bool isUserInteractionEnabled() const { return userInteractionEnabled_; }
    void setUserInteractionEnabled(bool enabled) { userInteractionEnabled_ = enabled; }
    bool isExclusiveTouch() const { return exclusiveTouch_; }
    void setExclusiveTouch(bool exclusive) { exclusiveTouch_ = exclusive; }
    bool isMultipleTouchEnabled() const { return multipleTouchEnabled_; }
    void setMultipleTouchEnabled(bool enabled) { multipleTouchEnabled_ = enabled; }
    UIViewContentMode contentMode() const { return contentMode_; }
    void setContentMode(UIViewContentMode mode) { contentMode_ = mode; }
    // The view's own tint, else its superview's, else the system blue.
    UIColor tintColor() const;
    void setTintColor(std::optional<UIColor> color) { tintColor_ = std::move(color); }
    UISemanticContentAttribute semanticContentAttribute() const { return semantic_; }
    void setSemanticContentAttribute(UISemanticContentAttribute attribute) { semantic_ = attribute; }
    UIUserInterfaceLayoutDirection effectiveUserInterfaceLayoutDirection() const;
    UIUserInterfaceStyle overrideUserInterfaceStyle() const { return interfaceStyle_; }
    void setOverrideUserInterfaceStyle(UIUserInterfaceStyle style) { interfaceStyle_ = style; }

    const std::string& accessibilityIdentifier() const { return accessibilityIdentifier_; }
    void setAccessibilityIdentifier(std::string identifier) { accessibilityIdentifier_ = std::move(identifier); }
    long tag() const { return tag_; }
    void setTag(long tag) { tag_ = tag; }
    // The text this view shows itself (a label's text, a button's title),
    // empty for most views; the driver finds views by it and the tree dump
    // prints it.
    virtual std::string displayedText() const { return {}; }

    // Tree.
    std::shared_ptr<UIView> superview() const { return superview_.lock(); }
    const std::vector<std::shared_ptr<UIView>>& subviews() const { return subviews_; }
    // Adds `view` on top of the subviews, taking it from its former superview.
    // Adding a view to itself or to one of its own subviews stops the program.
    void addSubview(const std::shared_ptr<UIView>& view);
    void insertSubview(const std::shared_ptr<UIView>& view, std::size_t index);
    void bringSubviewToFront(const std::shared_ptr<UIView>& view);
    void removeFromSuperview();
    // Whether this view is `view` or lies below it.
    bool isDescendant(const UIView& view) const;
    // The window at the root of this view's tree, if the root is one.
    std::shared_ptr<UIWindow> window() const;
    // The first view of this subtree (this one first, then depth first) with the tag.
    std::shared_ptr<UIView> viewWithTag(long tag);

    // Layout.
    void setNeedsLayout() { needsLayout_ = true; }
    bool needsLayout() const { return needsLayout_; }
    // Lays out every view of this subtree that needs it, top down.
    void layoutIfNeeded();
    // Places the subviews; the default does nothing.
    virtual void layoutSubviews() {}

    // Sizing.
    static constexpr CGFloat noIntrinsicMetric = -1;
    // The size that suits the view within `size`; the default is its present size.
    virtual CGSize sizeThatFits(CGSize size) const;
    // Resizes the bounds to sizeThatFits(present size), keeping the origin of the frame.
    void sizeToFit();
    // The size the content asks for; noIntrinsicMetric on each axis by default.
    virtual CGSize intrinsicContentSize() const { return {noIntrinsicMetric, noIntrinsicMetric}; }
    // The content's size changed: the superview lays out again.
    void invalidateIntrinsicContentSize();

    // Safe area: the part of the view not covered by the screen's bars and
    // corners (set on the window) and by the controllers' additional insets.
    UIEdgeInsets safeAreaInsets() const;
    CGRect safeAreaFrame() const { return inset(bounds(), safeAreaInsets()); }
    virtual void safeAreaInsetsDidChange() {}

    // Coordinates. A null view stands for the window's coordinates.
    CGPoint convert(CGPoint point, const UIView* to) const;
    CGPoint convertFrom(CGPoint point, const UIView* from) const;
    CGRect convert(CGRect rect, const UIView* to) const;
    CGRect convertFrom(CGRect rect, const UIView* from) const;
    CGPoint convertFromWindow(CGPoint point) const { return convertFrom(point, nullptr); }

    // Hit-testing: the deepest visible, interactive view under `point` (in this
    // view's coordinates) whose point-inside answers yes all the way down;
    // later subviews first.
    virtual std::shared_ptr<UIView> hitTest(CGPoint point, const UIEvent* event);
    virtual bool pointInside(CGPoint point, const UIEvent* event) const;

    // Ends editing in this subtree: the first responder inside it resigns.
    bool endEditing(bool force);

    // Gestures.
    void addGestureRecognizer(const std::shared_ptr<UIGestureRecognizer>& recognizer);
    void removeGestureRecognizer(const std::shared_ptr<UIGestureRecognizer>& recognizer);
    const std::vector<std::shared_ptr<UIGestureRecognizer>>& gestureRecognizers() const { return gestureRecognizers_; }

    // The controller whose root view this is, if any.
    std::shared_ptr<UIViewController> viewController() const { return controller_.lock(); }
    std::shared_ptr<UIResponder> next() const override;

    // Animations: the animation blocks run at once (so the end values hold as
    // soon as the call returns); the completion gets true on the main queue
    // after delay + duration, on the main clock. The most recent calls are
    // recorded (keptAnimationRecords of them, oldest first).
    static void animate(double duration, std::function<void()> animations, std::function<void(bool)> completion = {});
    static void animate(double duration, double delay, UIViewAnimationOptions options, std::function<void()> animations,
                        std::function<void(bool)> completion = {});
    static void animate(double duration, double delay, CGFloat dampingRatio, CGFloat initialVelocity,
                        UIViewAnimationOptions options, std::function<void()> animations,
                        std::function<void(bool)> completion = {});
    static void transition(const std::shared_ptr<UIView>& view, double duration, UIViewAnimationOptions options,
                           std::function<void()> animations, std::function<void(bool)> completion = {});
    // Runs the block with animations off: calls made inside complete at once.
    static void performWithoutAnimation(const std::function<void()>& actions);
    static bool areAnimationsEnabled();
    static constexpr std::size_t keptAnimationRecords = 256;
    static std::vector<UIViewAnimationRecord> recordedAnimations();
    static void clearRecordedAnimations();

    // This view as a shared pointer of its own type; a view not made with
    // std::make_shared stops the program.
    template <class T = UIView>
    std::shared_ptr<T> shared() {
        return std::dynamic_pointer_cast<T>(sharedSelf());
    }

private:
    friend class UIViewController;
    friend class UIGestureRecognizer;

    std::shared_ptr<Foundation::NSObject> sharedSelf();
    void attach(const std::shared_ptr<UIView>& view, std::optional<std::size_t> index);
    void layoutPass(UIEdgeInsets insets);
    void layoutTree(const CGRect* superviewSafeRect);
    CGPoint anchorOffset() const;
    // Whether a view's transform moves what it holds (drawing, touches) or
    // is left out (where views are laid out, as the safe area goes).
    enum class Transforms { applied, leftOut };
    CGPoint toSuperview(CGPoint point, Transforms transforms = Transforms::applied) const;
    CGPoint fromSuperview(CGPoint point, Transforms transforms = Transforms::applied) const;
    CGPoint toRoot(CGPoint point, bool includingRoot, Transforms transforms = Transforms::applied) const;
    CGPoint fromRoot(CGPoint point, bool includingRoot, Transforms transforms = Transforms::applied) const;
    // The safe rectangle in this view's coordinates, from the superview's
    // when the caller has it at hand (else worked out up the tree).
    CGRect safeRect(const CGRect* superviewSafeRect) const;
    UIEdgeInsets insetsWithin(CGRect safe) const;

    std::shared_ptr<CALayer> layer_;
    CGPoint center_;
    CGRect bounds_;
    CGAffineTransform transform_;
    bool userInteractionEnabled_ = true;
    bool exclusiveTouch_ = false;
    bool multipleTouchEnabled_ = false;
    bool needsLayout_ = true;
    UIViewContentMode contentMode_ = UIViewContentMode::scaleToFill;
    std::optional<UIColor> tintColor_;
    UISemanticContentAttribute semantic_ = UISemanticContentAttribute::unspecified;
    UIUserInterfaceStyle interfaceStyle_ = UIUserInterfaceStyle::unspecified;
    std::optional<UIEdgeInsets> reportedSafeArea_;
    std::string accessibilityIdentifier_;
    long tag_ = 0;
    std::weak_ptr<UIView> superview_;
    std::vector<std::shared_ptr<UIView>> subviews_;
    std::vector<std::shared_ptr<UIGestureRecognizer>> gestureRecognizers_;
    std::weak_ptr<UIViewController> controller_;
};

} // namespace UIKit
