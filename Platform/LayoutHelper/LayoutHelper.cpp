/*
 * Computes view frames from a superview's bounds or a sibling's frame and writes them at once.
 * Nothing is remembered, so call the functions again when the superview, sibling or content
 * changes. Functions that depend on the superview do nothing when there is none. Set the size
 * before centering or placing above or before a sibling, since those read the view's current size.
 * Sibling functions compare frames directly, so both views should share a superview.
 */
#include "Platform/LayoutHelper/LayoutHelper.hpp"

#include <algorithm>

namespace LayoutHelper {

using UIKit::CGRect;

namespace {
// Returns false and leaves the output untouched when the view has no superview.
bool parentBounds(const UIView& view, CGRect& out) {
    auto parent = view.superview();
    if (!parent) return false;
    out = parent->bounds();
    return true;
}
void setOrigin(UIView& view, CGFloat x, CGFloat y) {
    CGRect f = view.frame();
    view.setFrame(CGRect(x, y, f.width(), f.height()));
}
} // namespace

void pinToEdges(UIView& view, UIEdgeInsets insets) {
    CGRect b;
    if (parentBounds(view, b)) view.setFrame(UIKit::inset(CGRect(0, 0, b.width(), b.height()), insets));
}

void fill(UIView& view) { pinToEdges(view, {}); }

void setSize(UIView& view, CGSize size) {
    CGRect f = view.frame();
    view.setFrame(CGRect(f.minX(), f.minY(), size.width, size.height));
}

void sizeToFit(UIView& view, CGFloat width) {
    CGSize fitted = view.sizeThatFits(CGSize(width, 1e6));
    // A width of zero or less sets no cap. With width 200, a fitted width of 230 becomes 200; with
    // width 0 it stays 230.
    setSize(view, CGSize(std::min(fitted.width, width > 0 ? width : fitted.width), fitted.height));
}

void setPercentSize(UIView& view, CGFloat widthShare, CGFloat heightShare) {
    CGRect b;
    if (parentBounds(view, b)) setSize(view, CGSize(b.width() * widthShare, b.height() * heightShare));
}

void setMaxWidthCentered(UIView& view, CGFloat maxWidth, CGFloat sideInset) {
    CGRect b;
    if (!parentBounds(view, b)) return;
    // With a superview 400 wide, an inset of 20 and a maximum of 300, the width is 300 and x is
    // 50. A superview 30 wide would give -10, which is raised to 0.
    CGFloat width = std::max<CGFloat>(0, std::min(maxWidth, b.width() - 2 * sideInset));
    CGRect f = view.frame();
    view.setFrame(CGRect((b.width() - width) / 2, f.minY(), width, f.height()));
}

void centerInSuperview(UIView& view) {
    centerHorizontally(view);
    centerVertically(view);
}

void centerHorizontally(UIView& view) {
    CGRect b;
    if (parentBounds(view, b)) setOrigin(view, (b.width() - view.frame().width()) / 2, view.frame().minY());
}

void centerVertically(UIView& view) {
    CGRect b;
    if (parentBounds(view, b)) setOrigin(view, view.frame().minX(), (b.height() - view.frame().height()) / 2);
}

void below(UIView& view, const UIView& sibling, CGFloat margin) {
    setOrigin(view, view.frame().minX(), sibling.frame().maxY() + margin);
}
void above(UIView& view, const UIView& sibling, CGFloat margin) {
    setOrigin(view, view.frame().minX(), sibling.frame().minY() - margin - view.frame().height());
}
void after(UIView& view, const UIView& sibling, CGFloat margin) {
    setOrigin(view, sibling.frame().maxX() + margin, view.frame().minY());
}
void before(UIView& view, const UIView& sibling, CGFloat margin) {
    setOrigin(view, sibling.frame().minX() - margin - view.frame().width(), view.frame().minY());
}

void between(UIView& view, const UIView& top, const UIView& bottom, CGFloat topMargin, CGFloat bottomMargin) {
    CGFloat y = top.frame().maxY() + topMargin;
    // If top ends at 50, bottom starts at 65 and both margins are 10, the gap is -5 and the height
    // becomes 0.
    CGFloat height = std::max<CGFloat>(0, bottom.frame().minY() - bottomMargin - y);
    CGRect f = view.frame();
    view.setFrame(CGRect(f.minX(), y, f.width(), height));
}

} // namespace LayoutHelper
