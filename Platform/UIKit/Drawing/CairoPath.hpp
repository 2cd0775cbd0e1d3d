/*
 * Replays a UIBezierPath as cairo calls, one for each element in stored order. cairo applies the
 * context's matrix as points are added, and the path already there is kept, so a caller wanting
 * only this path starts a new one first.
 */
#pragma once

#include "Platform/UIKit/Drawing/UIBezierPath.hpp"

#include <cairo.h>

namespace UIKit::Internals {

// Adds the elements of `path` to cairo's current path.
inline void appendPath(cairo_t* cr, const UIBezierPath& path) {
    for (const auto& e : path.elements()) {
        switch (e.kind) {
        case UIBezierPath::Element::Kind::move: cairo_move_to(cr, e.point.x, e.point.y); break;
        case UIBezierPath::Element::Kind::line: cairo_line_to(cr, e.point.x, e.point.y); break;
        case UIBezierPath::Element::Kind::curve:
            cairo_curve_to(cr, e.control1.x, e.control1.y, e.control2.x, e.control2.y, e.point.x, e.point.y);
            break;
        case UIBezierPath::Element::Kind::close: cairo_close_path(cr); break;
        }
    }
}

} // namespace UIKit::Internals
