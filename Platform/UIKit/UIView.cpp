/*
 * Keeps a view's geometry and its links in the view tree. Position is stored as a centre and a
 * bounds size, and the frame is worked out from them. Adding and inserting both go through
 * attach(), which takes the view out of its old place before linking it in the new one. A link has
 * two ends, the superview's list and the view's weak pointer back, and both must change together.
 */
#include "Platform/UIKit/UIView.hpp"

#include "Platform/Runtime/FatalError.hpp"
#include "Platform/UIKit/UIWindow.hpp"

#include <algorithm>

namespace UIKit {

UIView::UIView(CGRect frame) { setFrame(frame); }

UIView::~UIView() = default;

CGRect UIView::frame() const {
    return {center_.x - bounds_.size.width / 2, center_.y - bounds_.size.height / 2, bounds_.size.width,
            bounds_.size.height};
}

void UIView::setFrame(CGRect frame) {
    // A negative size is made positive first: {110, 20, -100, 50} becomes {10, 20, 100, 50},
    // stored as centre {60, 45}.
    CGRect standard = frame.standardized();
    bounds_.size = standard.size;
    center_ = {standard.midX(), standard.midY()};
}

void UIView::setBounds(CGRect bounds) { bounds_ = bounds; }

std::shared_ptr<Foundation::NSObject> UIView::sharedSelf() {
    auto self = weak_from_this().lock();
    Runtime::precondition(self != nullptr, "Views are made with std::make_shared");
    return self;
}

void UIView::addSubview(const std::shared_ptr<UIView>& view) { attach(view, std::nullopt); }

void UIView::insertSubview(const std::shared_ptr<UIView>& view, std::size_t index) { attach(view, index); }

void UIView::attach(const std::shared_ptr<UIView>& view, std::optional<std::size_t> index) {
    auto self = shared<UIView>();
    Runtime::precondition(view != nullptr, "Can't add a missing view as subview");
    Runtime::precondition(view.get() != this, "Can't add self as subview");
    // Keeps the tree free of cycles, on which the upward walks in isDescendant() and window()
    // would not end.
    Runtime::precondition(!isDescendant(*view), "Can't add a superview of the view as its subview");
    std::shared_ptr<UIView> keep = view; // the view may be held only by its former superview
    if (keep->superview().get() == this) {
        subviews_.erase(std::find(subviews_.begin(), subviews_.end(), keep));
    } else {
        keep->removeFromSuperview();
    }
    // The index counts places after the view has left the list: with [A, B, C], moving A to 2
    // gives [B, C, A]. A larger index means the end.
    std::size_t at = std::min(index.value_or(subviews_.size()), subviews_.size());
    subviews_.insert(subviews_.begin() + static_cast<std::ptrdiff_t>(at), keep);
    keep->superview_ = self;
}

void UIView::removeFromSuperview() {
    auto parent = superview_.lock();
    if (!parent) return;
    // The parent's list may be the last owner, so this holds the view until superview_ is reset.
    auto keep = shared<UIView>();
    auto& siblings = parent->subviews_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), keep), siblings.end());
    superview_.reset();
}

bool UIView::isDescendant(const UIView& view) const {
    std::shared_ptr<const UIView> holder;
    for (const UIView* current = this; current != nullptr;) {
        if (current == &view) return true;
        holder = current->superview_.lock();
        current = holder.get();
    }
    return false;
}

std::shared_ptr<UIWindow> UIView::window() const {
    std::shared_ptr<const UIView> root;
    for (auto current = superview_.lock(); current; current = current->superview_.lock()) root = current;
    const UIView* top = root ? root.get() : this;
    auto* window = dynamic_cast<const UIWindow*>(top);
    if (window == nullptr) return nullptr;
    return std::const_pointer_cast<UIWindow>(
        std::dynamic_pointer_cast<const UIWindow>(window->shared_from_this()));
}

} // namespace UIKit
