/*
 * Shows columns of rows as wheels that can be dragged, flicked, tapped or moved by code. Each
 * wheel has a fractional position, where 2.5 lies halfway between rows 2 and 3, and a separate
 * selected row. Touches and glides change the position and ask for layout, and layoutSubviews
 * turns it into row frames, reusing views that left the wheel. Lifting the finger goes through
 * settleOn, which selects a row, starts a glide and tells the delegate; a timer on the main queue
 * then advances all glides until none is left.
 */
#include "Platform/UIKit/Controls/UIPickerView.hpp"

#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/UIKit/Views/UIGestureRecognizer.hpp"

#include <algorithm>
#include <cmath>

namespace UIKit {

namespace {

// A finger must move this far before the wheel follows it (a touch that moves
// less is a pick of the row under it).
constexpr CGFloat dragSlop = 4;
// Only the finger's last moves count towards its speed when it lifts.
constexpr double speedWindow = 0.1;
// Seconds of travel a flick keeps: the distance a wheel glides on is the
// finger's speed times this.
constexpr double flickTravel = 0.35;
// Seconds for glides not started by a drag: a tap, an animated selectRow and the return after a
// cancelled touch.
constexpr double pickDuration = 0.25;
// Beyond the first or last row the wheel follows the finger this much.
constexpr double overscrollResistance = 0.35;

// A gliding wheel moves once a frame.
constexpr double frameInterval = 1.0 / 60;

// Fast at first, slow at the end: at half the time, 1 - 0.5³ = 0.875 of the way is done.
double easeOut(double t) { return 1 - std::pow(1 - t, 3); }

} // namespace

UIPickerView::UIPickerView(CGRect frame) : UIView(frame), band_(std::make_shared<UIView>()) {
    setClipsToBounds(true);
    band_->setUserInteractionEnabled(false);
    band_->setBackgroundColor(UIColor(118.0 / 255, 118.0 / 255, 128.0 / 255, 0.12));
    band_->layer().cornerRadius = 8;
}

UIPickerView::~UIPickerView() = default;

long UIPickerView::numberOfComponents() {
    auto source = dataSource.lock();
    return source ? source->numberOfComponents(*this) : 0;
}

// An out-of-range component or a released data source gives 0, which callers treat as nothing to
// select or drag.
long UIPickerView::numberOfRows(long component) {
    auto source = dataSource.lock();
    return source && component >= 0 && component < numberOfComponents() ? source->numberOfRowsInComponent(*this, component)
                                                                          : 0;
}

CGFloat UIPickerView::rowHeight(long component) {
    auto d = delegate.lock();
    return d ? d->rowHeightForComponent(*this, component).value_or(defaultRowHeight) : defaultRowHeight;
}

// Grows the list on demand, so a row can be selected before the first layout. The component must
// not be negative, as the cast would turn it into a huge index.
UIPickerView::Wheel& UIPickerView::wheel(long component) {
    if (static_cast<long>(wheels_.size()) <= component) wheels_.resize(static_cast<std::size_t>(component) + 1);
    return wheels_[static_cast<std::size_t>(component)];
}

long UIPickerView::selectedRow(long component) const {
    if (component < 0 || component >= static_cast<long>(wheels_.size())) return -1;
    return wheels_[static_cast<std::size_t>(component)].selected;
}

// A finger that rests on the wheel without passing the slop does not count as movement.
bool UIPickerView::isMoving(long component) const {
    if (drag_ && drag_->component == component && drag_->moved) return true;
    return component >= 0 && component < static_cast<long>(wheels_.size()) &&
           wheels_[static_cast<std::size_t>(component)].glide.has_value();
}

void UIPickerView::selectRow(long row, long component, bool animated) {
    long count = numberOfRows(component);
    if (count == 0 || component < 0) return;
    // A row out of range lands on the nearest end: with 5 rows, 9 becomes 4. The delegate is not
    // told about selections made here.
    row = std::clamp(row, 0L, count - 1);
    auto& w = wheel(component);
    w.selected = row;
    if (animated) {
        glide(component, static_cast<double>(row), pickDuration);
    } else if (!(w.glide && w.glide->to == static_cast<double>(row))) {
        w.glide.reset();
        // While a finger holds this wheel the position belongs to the drag; only the selection
        // changes.
        if (!(drag_ && drag_->component == component)) w.position = static_cast<double>(row);
    }
    setNeedsLayout();
}

void UIPickerView::reloadAllComponents() {
    long components = numberOfComponents();
    wheels_.resize(static_cast<std::size_t>(std::max(0L, components)));
    for (long c = 0; c < components; ++c) reloadComponent(c);
}

void UIPickerView::reloadComponent(long component) {
    if (component < 0 || component >= static_cast<long>(wheels_.size())) {
        setNeedsLayout();
        return;
    }
    auto& w = wheels_[static_cast<std::size_t>(component)];
    // Setting the shown views aside makes the next layout ask the delegate for every visible row
    // again.
    for (auto& [row, view] : w.shown) {
        view->removeFromSuperview();
        spare_.push_back(view);
    }
    w.shown.clear();
    // An empty component gives 0 here, which keeps both clamps below valid with their lower bound
    // of 0.
    long last = std::max(0L, numberOfRows(component) - 1);
    w.selected = std::clamp(w.selected, 0L, last);
    // A running glide or drag sets the position itself, so it is left alone.
    if (!w.glide && !(drag_ && drag_->component == component))
        w.position = std::clamp(w.position, 0.0, static_cast<double>(last));
    setNeedsLayout();
}

std::shared_ptr<UIView> UIPickerView::viewForRow(long row, long component) const {
    if (component < 0 || component >= static_cast<long>(wheels_.size())) return nullptr;
    for (const auto& [shownRow, view] : wheels_[static_cast<std::size_t>(component)].shown)
        if (shownRow == row) return view;
    return nullptr;
}

// Columns without a width of their own share what the fixed ones leave. In 320 points with widths
// 100, none and none, each open column gets 110 and they start at 0, 100 and 210. Two fixed
// columns of 100 start at 60 instead.
CGRect UIPickerView::componentFrame(long component) {
    auto d = delegate.lock();
    long components = numberOfComponents();
    CGFloat fixed = 0;
    long flexible = 0;
    std::vector<std::optional<CGFloat>> widths;
    for (long c = 0; c < components; ++c) {
        widths.push_back(d ? d->widthForComponent(*this, c) : std::nullopt);
        if (widths.back()) fixed += *widths.back();
        else ++flexible;
    }
    if (component < 0 || component >= components) return {};
    CGFloat share = flexible ? std::max<CGFloat>(0, bounds().width() - fixed) / static_cast<CGFloat>(flexible) : 0;
    // Columns of fixed widths only are centred as a group.
    CGFloat x = flexible ? 0 : std::max<CGFloat>(0, (bounds().width() - fixed) / 2);
    for (long c = 0; c < component; ++c) x += widths[static_cast<std::size_t>(c)].value_or(share);
    return {x, 0, widths[static_cast<std::size_t>(component)].value_or(share), bounds().height()};
}

long UIPickerView::componentAt(CGFloat x) {
    long components = numberOfComponents();
    for (long c = 0; c < components; ++c) {
        auto frame = componentFrame(c);
        // The right edge is excluded, so a point on a shared border belongs to the column on its
        // right. Margins beside centred columns give -1.
        if (x >= frame.minX() && x < frame.maxX()) return c;
    }
    return -1;
}

void UIPickerView::layoutSubviews() {
    auto d = delegate.lock();
    long components = numberOfComponents();
    wheels_.resize(static_cast<std::size_t>(std::max(0L, components)));
    CGFloat bandHeight = 0;
    for (long c = 0; c < components; ++c) bandHeight = std::max(bandHeight, rowHeight(c));
    // Index 0 puts the band behind the rows.
    if (!band_->superview()) insertSubview(band_, 0);
    band_->setHidden(components == 0);
    band_->setFrame({8, bounds().height() / 2 - bandHeight / 2, std::max<CGFloat>(0, bounds().width() - 16), bandHeight});
    for (long c = 0; c < components; ++c) {
        auto frame = componentFrame(c);
        CGFloat height = rowHeight(c);
        long count = numberOfRows(c);
        auto& w = wheels_[static_cast<std::size_t>(c)];
        // The rows that reach into the wheel, whole or in part.
        double reach = frame.height() / height / 2 + 0.5;
        // Rows that merely touch the edge are left out. With a height of 200 and rows of 40, reach
        // is 3; at position 5 this gives rows 3 to 7, as 2 and 8 lie just outside.
        long first = std::max(0L, static_cast<long>(std::floor(w.position - reach)) + 1);
        long last = std::min(count - 1, static_cast<long>(std::ceil(w.position + reach)) - 1);
        // Rows that left the wheel go aside for reuse.
        for (auto it = w.shown.begin(); it != w.shown.end();) {
            if (it->first < first || it->first > last) {
                it->second->removeFromSuperview();
                spare_.push_back(it->second);
                it = w.shown.erase(it);
            } else {
                ++it;
            }
        }
        // Without a delegate no rows can be made, but those that left the wheel have been removed
        // by now.
        if (!d) continue;
        CGFloat middle = frame.height() / 2 - height / 2;
        for (long row = first; row <= last; ++row) {
            auto view = viewForRow(row, c);
            if (!view) {
                std::shared_ptr<UIView> reusing;
                // The spare views are shared by all columns, so the delegate may be offered one
                // that last served another component.
                if (!spare_.empty()) {
                    reusing = spare_.back();
                    spare_.pop_back();
                }
                view = d->viewForRow(*this, row, c, reusing);
                // A row without a view stays blank and is asked for again at the next layout.
                if (!view) continue;
                w.shown.emplace_back(row, view);
                addSubview(view);
            }
            // The row at the position sits in the middle and the others are offset by whole rows
            // from it. With a height of 200, rows of 40 and position 5, row 6 gets 80 + 40 = 120.
            CGFloat y = middle + static_cast<CGFloat>((static_cast<double>(row) - w.position) * height);
            // The top edge is rounded to sixths of a point: 10.1 becomes about 10.17.
            view->setFrame({frame.minX(), std::round(y * 6) / 6, frame.width(), height});
        }
    }
}

CGSize UIPickerView::sizeThatFits(CGSize size) const { return {size.width, defaultHeight}; }

std::shared_ptr<UIView> UIPickerView::hitTest(CGPoint point, const UIEvent* event) {
    // The rows are pictures of the wheel: the wheel takes every touch on it.
    if (isHidden() || !isUserInteractionEnabled() || alpha() < 0.01 || !pointInside(point, event)) return nullptr;
    return shared<UIView>();
}

void UIPickerView::glide(long component, double to, double duration) {
    auto& w = wheel(component);
    // Already there: finishing at once avoids running frames for a movement nobody could see.
    if (std::abs(w.position - to) < 1e-6) {
        w.position = to;
        w.glide.reset();
        setNeedsLayout();
        return;
    }
    // Starts from the current position, so replacing a running glide changes its course without a
    // jump.
    w.glide = Wheel::Glide{w.position, to, 0, duration};
    scheduleStep();
}

void UIPickerView::scheduleStep() {
    // One pending step serves all wheels; a second one would double the frame callbacks.
    if (stepping_) return;
    stepping_ = true;
    // Held weakly so that a waiting step does not keep the picker alive.
    std::weak_ptr<UIPickerView> weak = shared<UIPickerView>();
    const auto last = Dispatch::DispatchTime::now();
    Dispatch::DispatchQueue::main().asyncAfter(last + frameInterval, [weak, last] {
        auto self = weak.lock();
        if (!self) return;
        // Cleared before step(), which may need to schedule the next frame and would otherwise be
        // turned away.
        self->stepping_ = false;
        // Measured time, not the nominal interval, moves the glide, so late frames make bigger
        // steps instead of a longer glide.
        const double elapsed =
            static_cast<double>(Dispatch::DispatchTime::now().uptimeNanoseconds - last.uptimeNanoseconds) / 1e9;
        self->step(elapsed);
    });
}

void UIPickerView::step(double seconds) {
    bool any = false;
    for (auto& w : wheels_) {
        if (!w.glide) continue;
        auto& g = *w.glide;
        g.elapsed += seconds;
        double t = g.duration > 0 ? std::min(1.0, g.elapsed / g.duration) : 1;
        // Halfway through a glide from 2 to 6 the position is 2 + 4 × 0.875 = 5.5.
        w.position = g.from + (g.to - g.from) * easeOut(t);
        if (t >= 1) {
            // Lands exactly on the row, free of rounding. It must come before the reset, because g
            // refers into the glide being destroyed.
            w.position = g.to;
            w.glide.reset();
        } else {
            any = true;
        }
        setNeedsLayout();
    }
    if (any) scheduleStep();
}

// The delegate hears of the new row as the glide starts, not when it ends, and only if it differs
// from `before`. The call comes last because the delegate may call back into the picker, and by
// then the selection and glide are in place.
void UIPickerView::settleOn(long component, long row, long before, double duration) {
    auto& w = wheel(component);
    w.selected = row;
    glide(component, static_cast<double>(row), duration);
    setNeedsLayout();
    if (row != before)
        if (auto d = delegate.lock()) d->didSelectRow(*this, row, component);
}

void UIPickerView::touchesBegan(const UITouches& touches, const UIEvent* event) {
    // One finger at a time drives the picker; a touch that begins during a drag goes to the base
    // class.
    if (touches.empty() || drag_) return UIView::touchesBegan(touches, event);
    auto point = touches.front()->location(this);
    long component = componentAt(point.x);
    if (component < 0 || numberOfRows(component) == 0) return;
    // The gestures of the views around the wheel (a list's scrolling, a
    // tap that would close the screen) give the touch up to the wheel.
    for (auto v = superview(); v; v = v->superview())
        for (auto& recognizer : v->gestureRecognizers())
            if (recognizer->isEnabled()) recognizer->failBecauseOtherRecognized();
    auto& w = wheel(component);
    // A touch stops a gliding wheel where it is.
    w.glide.reset();
    // The selection at touch down is kept for settleOn to compare with. After an interrupted glide
    // that is the row it was heading for, so ending there again reports nothing.
    drag_ = Drag{component, point.y, w.position, w.selected, false, {{touches.front()->timestamp(), point.y}}};
}

void UIPickerView::touchesMoved(const UITouches& touches, const UIEvent* event) {
    if (!drag_ || touches.empty()) return UIView::touchesMoved(touches, event);
    auto& drag = *drag_;
    auto point = touches.front()->location(this);
    double now = touches.front()->timestamp();
    drag.samples.emplace_back(now, point.y);
    // Old samples are dropped so that speed reflects the latest movement, but two are kept however
    // old they are.
    while (drag.samples.size() > 2 && now - drag.samples.front().first > speedWindow)
        drag.samples.erase(drag.samples.begin());
    // Once the slop has been passed, the drag stays a drag even if the finger returns to where it
    // started.
    if (!drag.moved && std::abs(point.y - drag.startY) < dragSlop) return;
    drag.moved = true;
    double last = static_cast<double>(std::max(0L, numberOfRows(drag.component) - 1));
    // Moving down brings earlier rows: from position 5 with rows of 40, 60 points down gives 3.5.
    double position = drag.startPosition - (point.y - drag.startY) / rowHeight(drag.component);
    // Past the ends only part of the movement counts: -2 becomes -0.7, and with last row 9, 11
    // becomes 9.7.
    if (position < 0) position *= overscrollResistance;
    if (position > last) position = last + (position - last) * overscrollResistance;
    wheel(drag.component).position = position;
    setNeedsLayout();
}

void UIPickerView::touchesEnded(const UITouches& touches, const UIEvent* event) {
    if (!drag_ || touches.empty()) return UIView::touchesEnded(touches, event);
    Drag drag = *drag_;
    // The drag ends before anything else runs, so a selectRow made by the delegate from
    // didSelectRow is not held back by it.
    drag_.reset();
    long count = numberOfRows(drag.component);
    if (count == 0) return;
    auto point = touches.front()->location(this);
    CGFloat height = rowHeight(drag.component);
    auto& w = wheel(drag.component);
    if (!drag.moved) {
        // A pick: the row drawn under the finger comes to the middle.
        auto frame = componentFrame(drag.component);
        // With a wheel height of 200, rows of 40 and position 5, a touch at 130 gives 5 + (130 -
        // 80) / 40 = 6.25, which is row 6.
        double under = w.position + (point.y - (frame.height() / 2 - height / 2)) / height;
        long row = static_cast<long>(std::floor(under));
        // A tap beyond the first or last row picks nothing; the wheel returns to its selected row,
        // which matters if the touch had stopped a glide.
        if (row < 0 || row >= count) {
            glide(drag.component, static_cast<double>(w.selected), pickDuration);
            return;
        }
        settleOn(drag.component, row, drag.selectedBefore, pickDuration);
        return;
    }
    // A drag: the wheel glides on with the finger's speed and rests on a row.
    double now = touches.front()->timestamp();
    drag.samples.emplace_back(now, point.y);
    double speed = 0;
    const auto& [t0, y0] = drag.samples.front();
    // The speed stays 0 if the finger paused longer than the window between its last move and
    // lifting, so a held wheel does not fly off. The first test also prevents dividing by almost
    // no time.
    if (now - t0 > 1e-6 && now - drag.samples[drag.samples.size() - 2].first <= speedWindow)
        speed = (point.y - y0) / (now - t0);
    // An upward flick at -300 points a second from position 5, with rows of 40, projects to 5 +
    // 105 / 40 = 7.625, which rounds to row 8.
    double projected = w.position - speed * flickTravel / height;
    long row = std::clamp(static_cast<long>(std::lround(projected)), 0L, count - 1);
    double distance = std::abs(static_cast<double>(row) - w.position);
    // Longer trips take longer: 3 rows take 0.44 seconds, and from 10 rows on the time stays at 1
    // second.
    settleOn(drag.component, row, drag.selectedBefore, std::clamp(0.2 + 0.08 * distance, 0.2, 1.0));
}

void UIPickerView::touchesCancelled(const UITouches& touches, const UIEvent* event) {
    if (!drag_) return UIView::touchesCancelled(touches, event);
    long component = drag_->component;
    drag_.reset();
    // The wheel returns to its selected row, and the delegate is not told because the drag chose
    // nothing.
    glide(component, static_cast<double>(wheel(component).selected), pickDuration);
}

} // namespace UIKit
