#pragma once

#include "Platform/UIKit/Views/UIView.hpp"

namespace LayoutHelper {

using UIKit::CGFloat;
using UIKit::CGSize;
using UIKit::UIEdgeInsets;
using UIKit::UIView;

// Frame rules run inside a layoutSubviews: each sets part of a view's frame
// from its superview's bounds or a sibling's frame. A view without a
// superview is left as it is. Later rules win over earlier ones on the edge
// they set; a rule keeps the edges it does not set.

// The superview's bounds less the insets.
void pinToEdges(UIView& view, UIEdgeInsets insets = {});
void fill(UIView& view);
// Width and height; fitted: sizeThatFits at the given width (height unlimited).
void setSize(UIView& view, CGSize size);
void sizeToFit(UIView& view, CGFloat width);
// Shares (0...1) of the superview's width and height.
void setPercentSize(UIView& view, CGFloat widthShare, CGFloat heightShare);
// At most `maxWidth` wide, centred horizontally when the superview is wider
// (insets apply on each side).
void setMaxWidthCentered(UIView& view, CGFloat maxWidth, CGFloat sideInset = 0);
void centerInSuperview(UIView& view);
void centerHorizontally(UIView& view);
void centerVertically(UIView& view);
// Placed against a sibling with a margin (position only).
void below(UIView& view, const UIView& sibling, CGFloat margin = 0);
void above(UIView& view, const UIView& sibling, CGFloat margin = 0);
void after(UIView& view, const UIView& sibling, CGFloat margin = 0);
void before(UIView& view, const UIView& sibling, CGFloat margin = 0);
// Filling the vertical gap between two siblings (top's bottom to bottom's top) less margins.
void between(UIView& view, const UIView& top, const UIView& bottom, CGFloat topMargin = 0, CGFloat bottomMargin = 0);

} // namespace LayoutHelper
