/*
 * Keeps a view's geometry, its place in the tree, its layout and its touch handling. Bounds,
 * centre, transform and the layer's anchor point are the stored geometry; the frame is worked out
 * from them, and the geometry setters copy it to the layer. Adding a subview goes through attach,
 * which keeps the superview's list and the subview's weak link in step. Changes only mark views as
 * needing layout; layoutIfNeeded then walks down the tree, handing each view its superview's safe
 * rectangle. Points move between views one superview at a time, by way of the root.
 */
#include "Platform/UIKit/Views/UIView.hpp"

#include "Platform/Runtime/FatalError.hpp"
#include "Platform/UIKit/Views/UIGestureRecognizer.hpp"
#include "Platform/UIKit/Views/UITabBarController.hpp"
#include "Platform/UIKit/Views/UIViewController.hpp"
#include "Platform/UIKit/Views/UIWindow.hpp"

#include <algorithm>

namespace UIKit {

UIView::UIView(CGRect frame) : UIView(frame, std::make_shared<CALayer>()) {}

UIView::UIView(CGRect frame, std::shared_ptr<CALayer> layer) : layer_(std::move(layer)) {
    // setFrame reads the layer's anchor point, so a missing layer has to stop the program before
    // that call.
    Runtime::precondition(layer_ != nullptr, "A view needs a layer");
    setFrame(frame);
}

UIView::~UIView() {
    // A recogniser can be held elsewhere and outlive the view, so its link back is cleared here.
    for (auto& recognizer : gestureRecognizers_) recognizer->view_.reset();
}

// The anchor in the view's own coordinates, the point that center_ places in the superview. Bounds
// at (0, 30) sized 100 x 40 with anchor (0.5, 0.5) give (50, 50).
CGPoint UIView::anchorOffset() const {
    return {bounds_.origin.x + layer_->anchorPoint.x * bounds_.size.width,
            bounds_.origin.y + layer_->anchorPoint.y * bounds_.size.height};
}

// Measures the bounds from the anchor, transforms them there, then moves them to the centre. The
// bounds origin cancels out, so scrolling the content leaves the frame alone. Size 100 x 40, a
// middle anchor and centre (60, 30) give (10, 10, 100, 40); a scale of 2 makes that (-40, -10,
// 200, 80).
CGRect UIView::frame() const {
    CGPoint anchor = anchorOffset();
    CGRect local(bounds_.origin.x - anchor.x, bounds_.origin.y - anchor.y, bounds_.size.width, bounds_.size.height);
    CGRect moved = transform_.isIdentity() ? local : transform_.apply(local);
    return moved.offsetBy(center_.x, center_.y);
}

// Splits the frame into a size, kept in the bounds, and a centre; the bounds origin stays. With a
// middle anchor, (10, 20, 100, 40) gives centre (60, 40).
void UIView::setFrame(CGRect frame) {
    CGRect standard = frame.standardized();
    if (standard.size != bounds_.size) setNeedsLayout();
    bounds_.size = standard.size;
    center_ = {standard.minX() + layer_->anchorPoint.x * standard.width(),
               standard.minY() + layer_->anchorPoint.y * standard.height()};
    // Worked out afresh rather than copied from the argument, because a transform makes the two
    // differ.
    layer_->frame = this->frame();
}

void UIView::setBounds(CGRect bounds) {
    // Compared before bounds_ is overwritten. Only a new size asks for layout; a new origin just
    // shifts the content. The centre stays, so the view grows or shrinks around its anchor.
    if (bounds.size != bounds_.size) setNeedsLayout();
    bounds_ = bounds;
    layer_->frame = frame();
}

void UIView::setCenter(CGPoint center) {
    center_ = center;
    layer_->frame = frame();
}

// Neither this nor setCenter marks layout: the subviews are placed in the bounds, which don't
// change.
void UIView::setTransform(const CGAffineTransform& transform) {
    transform_ = transform;
    layer_->frame = frame();
}

UIColor UIView::tintColor() const {
    for (auto* view = this; view != nullptr;) {
        if (view->tintColor_) return *view->tintColor_;
        auto parent = view->superview_.lock();
        if (!parent) break;
        view = parent.get();
    }
    return UIColor::systemBlue();
}

// Only forceRightToLeft gives right to left; the other attributes, unspecified among them, read
// left to right, and the superview isn't asked.
UIUserInterfaceLayoutDirection UIView::effectiveUserInterfaceLayoutDirection() const {
    return semantic_ == UISemanticContentAttribute::forceRightToLeft ? UIUserInterfaceLayoutDirection::rightToLeft
                                                                     : UIUserInterfaceLayoutDirection::leftToRight;
}

// No shared pointer owns the view yet while its constructor runs, nor any longer in its
// destructor, so whatever calls shared() must not be used from either.
std::shared_ptr<Foundation::NSObject> UIView::sharedSelf() {
    auto self = weak_from_this().lock();
    Runtime::precondition(self != nullptr, "Views are made with std::make_shared");
    return self;
}

void UIView::addSubview(const std::shared_ptr<UIView>& view) { attach(view, std::nullopt); }

void UIView::insertSubview(const std::shared_ptr<UIView>& view, std::size_t index) { attach(view, index); }

void UIView::bringSubviewToFront(const std::shared_ptr<UIView>& view) {
    // The superview test comes before back(): a view whose superview is this one is in subviews_,
    // so the list can't be empty there.
    if (!view || view->superview().get() != this || subviews_.back() == view) return;
    subviews_.erase(std::find(subviews_.begin(), subviews_.end(), view));
    subviews_.push_back(view);
}

// The checks come before any change to the tree. The index counts places after the view has left
// its old one: with A, B, C, inserting A at 2 first leaves B, C and ends as B, C, A. An index past
// the end, or none, means on top.
void UIView::attach(const std::shared_ptr<UIView>& view, std::optional<std::size_t> index) {
    auto self = shared<UIView>();
    Runtime::precondition(view != nullptr, "Can't add a missing view as subview");
    Runtime::precondition(view.get() != this, "Can't add self as subview");
    Runtime::precondition(!isDescendant(*view), "Can't add a superview of the view as its subview");
    std::shared_ptr<UIView> keep = view; // the view may be held only by its former superview
    if (keep->superview().get() == this) {
        // A view that only changes place is taken out of the list directly; removeFromSuperview
        // would make a first responder inside it resign.
        subviews_.erase(std::find(subviews_.begin(), subviews_.end(), keep));
    } else {
        keep->removeFromSuperview();
    }
    std::size_t at = std::min(index.value_or(subviews_.size()), subviews_.size());
    subviews_.insert(subviews_.begin() + static_cast<std::ptrdiff_t>(at), keep);
    keep->superview_ = self;
    keep->setNeedsLayout();
    setNeedsLayout();
}

void UIView::removeFromSuperview() {
    auto parent = superview_.lock();
    if (!parent) return;
    // The superview's list may hold the last reference, so this one keeps the view alive until the
    // method ends.
    auto keep = shared<UIView>();
    // Done while the view is still linked, so the responder resigns with its superviews still in
    // reach. A first responder that isn't a view is left alone.
    if (auto responder = UIResponder::currentFirstResponder()) {
        if (auto view = std::dynamic_pointer_cast<UIView>(responder); view && view->isDescendant(*this))
            view->resignFirstResponder();
    }
    auto& siblings = parent->subviews_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), keep), siblings.end());
    superview_.reset();
    parent->setNeedsLayout();
}

bool UIView::isDescendant(const UIView& view) const {
    // Keeps the superview alive while the bare pointer `current` is in use.
    std::shared_ptr<const UIView> holder;
    for (const UIView* current = this; current != nullptr;) {
        if (current == &view) return true;
        holder = current->superview_.lock();
        current = holder.get();
    }
    return false;
}

std::shared_ptr<UIWindow> UIView::window() const {
    // Stays null for a view without a superview; that view is then its own root and may itself be
    // the window.
    std::shared_ptr<const UIView> root;
    for (auto current = superview_.lock(); current; current = current->superview_.lock()) root = current;
    const UIView* top = root ? root.get() : this;
    auto* window = dynamic_cast<const UIWindow*>(top);
    if (window == nullptr) return nullptr;
    return std::const_pointer_cast<UIWindow>(
        std::dynamic_pointer_cast<const UIWindow>(window->shared_from_this()));
}

std::shared_ptr<UIView> UIView::viewWithTag(long tag) {
    // Tags start at 0, so a search for 0 from an untagged view returns that view itself.
    if (tag_ == tag) return shared<UIView>();
    for (auto& sub : subviews_)
        if (auto found = sub->viewWithTag(tag)) return found;
    return nullptr;
}

// Calls the layout hooks in a fixed order: safe-area changes first, then the controller's calls on
// either side of layoutSubviews.
void UIView::layoutPass(UIEdgeInsets insets) {
    // Cleared before the hooks run, so a setNeedsLayout made inside them holds for the next pass.
    needsLayout_ = false;
    // The first pass only stores the insets; with nothing reported before, it counts as no change.
    // Storing them ahead of the hooks keeps a nested layout from reporting the same change twice.
    bool safeAreaChanged = reportedSafeArea_ && *reportedSafeArea_ != insets;
    reportedSafeArea_ = insets;
    auto controller = controller_.lock();
    if (safeAreaChanged) {
        safeAreaInsetsDidChange();
        if (controller) controller->viewSafeAreaInsetsDidChange();
    }
    if (controller) controller->viewWillLayoutSubviews();
    layoutSubviews();
    if (controller) controller->viewDidLayoutSubviews();
}

// Starts at this view, so superviews waiting for layout stay marked. Null makes safeRect work out
// the superview's rectangle by climbing the tree.
void UIView::layoutIfNeeded() { layoutTree(nullptr); }

// Top down, each view's safe rectangle comes from its superview's, which was
// just worked out (after the superview's own layout), so a pass costs one
// step per view rather than a walk to the root for each.
void UIView::layoutTree(const CGRect* superviewSafeRect) {
    // A layout hook may drop the last other reference to this view.
    auto keep = weak_from_this().lock();
    CGRect safe = safeRect(superviewSafeRect);
    UIEdgeInsets insets = insetsWithin(safe);
    // Safe-area changes reach views that need no layout of their own too.
    if (needsLayout_ || (reportedSafeArea_ && *reportedSafeArea_ != insets)) {
        layoutPass(insets);
        safe = safeRect(superviewSafeRect); // layoutSubviews may move this view's own bounds
    }
    auto children = subviews_; // layoutSubviews may change the tree
    // Subviews added by layoutSubviews are in the copy. One that a sibling's layout has since
    // moved away is skipped, as `safe` is in this view's coordinates.
    for (auto& child : children)
        if (child->superview().get() == this) child->layoutTree(&safe);
}

CGSize UIView::sizeThatFits(CGSize) const { return bounds_.size; }

void UIView::sizeToFit() {
    CGRect before = frame();
    CGSize size = sizeThatFits(bounds_.size);
    // A new size spreads around the anchor, so setFrame must then restore the origin. With a
    // middle anchor, 100 x 40 at (10, 10) shrunk to 60 x 20 sits at (30, 20) until it is put back
    // at (10, 10).
    setBounds({bounds_.origin, size});
    setFrame({before.origin, size});
}

void UIView::invalidateIntrinsicContentSize() {
    setNeedsLayout();
    if (auto parent = superview_.lock()) parent->setNeedsLayout();
}

// Starts from the whole bounds, which a root that isn't a window keeps. A root window takes off
// the screen's insets; a subview takes over its superview's rectangle, which may reach beyond its
// own bounds. The controller's limits come last.
CGRect UIView::safeRect(const CGRect* superviewSafeRect) const {
    CGRect rect = bounds_;
    auto parent = superview_.lock();
    if (auto* window = dynamic_cast<const UIWindow*>(this); window && !parent) {
        rect = inset(bounds_, window->screenSafeAreaInsets());
    } else if (parent) {
        CGRect outer = superviewSafeRect != nullptr ? *superviewSafeRect : parent->safeRect(nullptr);
        if (outer.isNull()) return outer;
        // Where views are laid out, their transforms left out: a view that
        // slides or scales keeps its insets and lays nothing out again.
        CGPoint origin = fromSuperview(outer.origin, Transforms::leftOut);
        rect = CGRect(origin.x, origin.y, outer.width(), outer.height());
    }
    if (auto controller = controller_.lock()) {
        // A tab's content keeps clear of the tab bar.
        if (auto tabs = std::dynamic_pointer_cast<UITabBarController>(controller->parent());
            tabs && tabs->isViewLoaded() && parent) {
            auto bar = tabs->tabBar();
            // A hidden bar, or one outside the tree, covers nothing.
            if (!bar->isHidden() && bar->superview()) {
                const CGPoint barTopLeft =
                    bar->superview()->toRoot({0, bar->frame().minY()}, false, Transforms::leftOut);
                // The bar's top edge goes up to the root and down again into this view's
                // coordinates, since the bar and this view may sit in different branches.
                CGFloat barTop = fromRoot(barTopLeft, false, Transforms::leftOut).y;
                // Cuts the bottom only. A rectangle from 44 to 766 with the bar at 717 keeps a
                // height of 673; a bar above its top leaves 0, not a negative height.
                if (!rect.isNull() && rect.maxY() > barTop)
                    rect = CGRect(rect.minX(), rect.minY(), rect.width(), std::max<CGFloat>(0, barTop - rect.minY()));
            }
        }
        // Applied after the cut, so an extra bottom inset is measured from the tab bar's top when
        // the bar has shortened the rectangle.
        UIEdgeInsets extra = controller->additionalSafeAreaInsets();
        if (extra != UIEdgeInsets::zero()) rect = inset(rect, extra);
    }
    return rect;
}

// Bounds from 0 to 800 with a safe range of 44 to 717 give 44 at the top and 83 at the bottom. An
// edge where the safe rectangle reaches past the bounds gives 0, and a null rectangle gives no
// insets.
UIEdgeInsets UIView::insetsWithin(CGRect safe) const {
    if (safe.isNull()) return {};
    CGRect b = bounds_;
    return {std::max<CGFloat>(0, safe.minY() - b.minY()), std::max<CGFloat>(0, safe.minX() - b.minX()),
            std::max<CGFloat>(0, b.maxY() - safe.maxY()), std::max<CGFloat>(0, b.maxX() - safe.maxX())};
}

UIEdgeInsets UIView::safeAreaInsets() const { return insetsWithin(safeRect(nullptr)); }

// The same steps as frame(), for one point; fromSuperview undoes them in reverse order, so the two
// must change together.
CGPoint UIView::toSuperview(CGPoint point, Transforms transforms) const {
    CGPoint anchor = anchorOffset();
    CGPoint local{point.x - anchor.x, point.y - anchor.y};
    const bool moves = transforms == Transforms::applied && !transform_.isIdentity();
    CGPoint moved = moves ? transform_.apply(local) : local;
    return {moved.x + center_.x, moved.y + center_.y};
}

CGPoint UIView::fromSuperview(CGPoint point, Transforms transforms) const {
    CGPoint local{point.x - center_.x, point.y - center_.y};
    if (transforms == Transforms::applied && !transform_.isIdentity()) local = transform_.inverted().apply(local);
    CGPoint anchor = anchorOffset();
    return {local.x + anchor.x, local.y + anchor.y};
}

// Window coordinates are those of the root of the tree; screen coordinates
// are those of the root's frame.
CGPoint UIView::toRoot(CGPoint point, bool includingRoot, Transforms transforms) const {
    std::shared_ptr<const UIView> holder;
    for (const UIView* view = this; view != nullptr;) {
        holder = view->superview_.lock();
        // The root's own step leads out of the window's coordinates into those around it, so it is
        // taken only on request.
        if (!holder && !includingRoot) break;
        point = view->toSuperview(point, transforms);
        view = holder.get();
    }
    return point;
}

CGPoint UIView::fromRoot(CGPoint point, bool includingRoot, Transforms transforms) const {
    std::vector<const UIView*> chain;
    // Holds the superviews so that the bare pointers in `chain` stay valid until the walk back
    // down.
    std::vector<std::shared_ptr<const UIView>> holders;
    for (const UIView* view = this; view != nullptr;) {
        auto parent = view->superview_.lock();
        if (parent || includingRoot) chain.push_back(view);
        holders.push_back(parent);
        view = parent.get();
    }
    // The chain was gathered from this view upwards, so it is read backwards to go from the root
    // down.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) point = (*it)->fromSuperview(point, transforms);
    return point;
}

namespace {
const UIView* rootOf(const UIView* view) {
    std::shared_ptr<UIView> parent;
    while ((parent = view->superview())) view = parent.get();
    return view;
}
} // namespace

// Within one tree the root's coordinates are common ground. Views of two trees meet one step
// further out, where the roots' frames count: (5, 130) in a window at (0, 0) is (5, 30) in one at
// (0, 100).
CGPoint UIView::convert(CGPoint point, const UIView* to) const {
    if (to == this) return point;
    if (to == nullptr) return toRoot(point, false);
    if (rootOf(this) == rootOf(to)) return to->fromRoot(toRoot(point, false), false);
    return to->fromRoot(toRoot(point, true), true);
}

CGPoint UIView::convertFrom(CGPoint point, const UIView* from) const {
    if (from == this) return point;
    if (from == nullptr) return fromRoot(point, false);
    return from->convert(point, this);
}

// Converts the four corners and returns the upright box around them, since a transform may turn
// the rectangle: 100 x 40 after a quarter turn becomes 40 x 100.
CGRect UIView::convert(CGRect rect, const UIView* to) const {
    if (rect.isNull() || to == this) return rect;
    CGPoint corners[4] = {{rect.minX(), rect.minY()}, {rect.maxX(), rect.minY()}, {rect.minX(), rect.maxY()},
                          {rect.maxX(), rect.maxY()}};
    CGRect out = CGRect::null();
    for (auto& c : corners) {
        CGPoint p = convert(c, to);
        out = out.isNull() ? CGRect(p.x, p.y, 0, 0) : out.unionWith(CGRect(p.x, p.y, 0, 0));
    }
    return out;
}

CGRect UIView::convertFrom(CGRect rect, const UIView* from) const {
    if (rect.isNull() || from == this) return rect;
    if (from != nullptr) return from->convert(rect, this);
    // With no view to convert from, the corners come straight down from the root.
    CGPoint corners[4] = {{rect.minX(), rect.minY()}, {rect.maxX(), rect.minY()}, {rect.minX(), rect.maxY()},
                          {rect.maxX(), rect.maxY()}};
    CGRect out = CGRect::null();
    for (auto& c : corners) {
        CGPoint p = fromRoot(c, false);
        out = out.isNull() ? CGRect(p.x, p.y, 0, 0) : out.unionWith(CGRect(p.x, p.y, 0, 0));
    }
    return out;
}

std::shared_ptr<UIView> UIView::hitTest(CGPoint point, const UIEvent* event) {
    if (isHidden() || !userInteractionEnabled_ || alpha() < 0.01) return nullptr;
    // Tested before the subviews, so by default a subview gets no touches where it sticks out of
    // this view's bounds.
    if (!pointInside(point, event)) return nullptr;
    // hitTest can be overridden and may change the tree, so the loop runs over a copy.
    auto children = subviews_;
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        if (auto hit = (*it)->hitTest((*it)->fromSuperview(point), event)) return hit;
    }
    return shared<UIView>();
}

bool UIView::pointInside(CGPoint point, const UIEvent*) const { return bounds_.contains(point); }

// True when nothing in this subtree is first responder. With `force` the answer is whether the
// responder really let go; otherwise it is the responder's own reply.
bool UIView::endEditing(bool force) {
    auto responder = UIResponder::currentFirstResponder();
    auto view = std::dynamic_pointer_cast<UIView>(responder);
    if (!view || !view->isDescendant(*this)) return true;
    if (force) {
        view->resignFirstResponder();
        return !view->isFirstResponder();
    }
    return view->resignFirstResponder();
}

void UIView::addGestureRecognizer(const std::shared_ptr<UIGestureRecognizer>& recognizer) {
    Runtime::precondition(recognizer != nullptr, "Can't add a missing gesture recogniser");
    // A recogniser serves one view at a time. This also covers adding it again to the same view,
    // which moves it to the end instead of listing it twice.
    if (auto former = recognizer->view()) former->removeGestureRecognizer(recognizer);
    gestureRecognizers_.push_back(recognizer);
    recognizer->view_ = shared<UIView>();
}

void UIView::removeGestureRecognizer(const std::shared_ptr<UIGestureRecognizer>& recognizer) {
    auto it = std::find(gestureRecognizers_.begin(), gestureRecognizers_.end(), recognizer);
    if (it == gestureRecognizers_.end()) return;
    (*it)->view_.reset();
    gestureRecognizers_.erase(it);
}

// Events pass from a controller's root view to the controller, and from other views to the
// superview; a root without a controller ends the chain here.
std::shared_ptr<UIResponder> UIView::next() const {
    if (auto controller = controller_.lock()) return controller;
    return superview_.lock();
}

} // namespace UIKit
