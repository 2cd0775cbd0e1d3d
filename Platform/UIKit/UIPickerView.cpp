/*
 * Shows one wheel of rows per component, asking the data source for counts and the delegate for
 * sizes and row views. Selecting or reloading only updates the stored state and requests a layout;
 * layoutSubviews then makes, places and retires the row views. Views that leave a wheel go to one
 * spare list shared by all components and are offered to the delegate again. A touch is mapped
 * back to a row with the same geometry that layout uses.
 */
#include "Platform/UIKit/UIPickerView.hpp"

#include <algorithm>
#include <cmath>

namespace UIKit {

long UIPickerView::numberOfComponents() {
    auto source = dataSource.lock();
    return source ? source->numberOfComponents(*this) : 0;
}

// A lost data source or a component out of range counts as zero rows, which the callers rely on as
// their bounds check.
long UIPickerView::numberOfRows(long component) {
    auto source = dataSource.lock();
    return source && component >= 0 && component < numberOfComponents() ? source->numberOfRowsInComponent(*this, component)
                                                                          : 0;
}

CGFloat UIPickerView::rowHeight(long component) {
    auto d = delegate.lock();
    return d ? d->rowHeightForComponent(*this, component).value_or(defaultRowHeight) : defaultRowHeight;
}

// Gives -1 for an index outside the stored selections, for example before the first layout, reload
// or selection; a stored component without rows gives 0.
long UIPickerView::selectedRow(long component) const {
    if (component < 0 || component >= static_cast<long>(selected_.size())) return -1;
    return selected_[static_cast<std::size_t>(component)];
}

void UIPickerView::selectRow(long row, long component, bool) {
    long count = numberOfRows(component);
    // Also stops a negative component before it is used as an index below.
    if (count == 0) return;
    if (static_cast<long>(selected_.size()) <= component) selected_.resize(static_cast<std::size_t>(component) + 1, 0);
    // A row out of range moves to the nearest one: row 12 of 10 becomes 9. The delegate is not
    // told, since only a touch reports a selection.
    selected_[static_cast<std::size_t>(component)] = std::clamp(row, 0L, count - 1);
    setNeedsLayout();
}

void UIPickerView::reloadAllComponents() {
    long components = numberOfComponents();
    selected_.resize(static_cast<std::size_t>(std::max(0L, components)), 0);
    for (long c = 0; c < components; ++c) reloadComponent(c);
}

void UIPickerView::reloadComponent(long component) {
    // Before the first layout no views are recorded, so there is nothing to retire.
    if (component < 0 || component >= static_cast<long>(shown_.size())) {
        setNeedsLayout();
        return;
    }
    auto& shown = shown_[static_cast<std::size_t>(component)];
    // All the component's views are put aside, even those still in sight, so the next layout asks
    // the delegate for each row afresh.
    for (auto& [row, view] : shown) {
        view->removeFromSuperview();
        spare_.push_back(view);
    }
    shown.clear();
    long count = numberOfRows(component);
    // With row 8 selected and only 4 rows left, the selection becomes 3. The inner max keeps the
    // upper bound at 0 for an empty component, as clamp needs bounds in order.
    if (component < static_cast<long>(selected_.size()))
        selected_[static_cast<std::size_t>(component)] =
            std::clamp(selected_[static_cast<std::size_t>(component)], 0L, std::max(0L, count - 1));
    setNeedsLayout();
}

std::shared_ptr<UIView> UIPickerView::viewForRow(long row, long component) const {
    if (component < 0 || component >= static_cast<long>(shown_.size())) return nullptr;
    for (const auto& [shownRow, view] : shown_[static_cast<std::size_t>(component)])
        if (shownRow == row) return view;
    return nullptr;
}

// Components without a width share what the others leave: in a picker 320 wide with widths of 100,
// none and none, each of the last two gets 110 and the third starts at 210. The component must be
// in range, because `widths` is indexed unchecked.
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
    CGFloat share = flexible ? std::max<CGFloat>(0, bounds().width() - fixed) / static_cast<CGFloat>(flexible) : 0;
    CGFloat x = 0;
    for (long c = 0; c < component; ++c) x += widths[static_cast<std::size_t>(c)].value_or(share);
    return {x, 0, widths[static_cast<std::size_t>(component)].value_or(share), bounds().height()};
}

void UIPickerView::layoutSubviews() {
    auto d = delegate.lock();
    long components = numberOfComponents();
    selected_.resize(static_cast<std::size_t>(std::max(0L, components)), 0);
    shown_.resize(static_cast<std::size_t>(std::max(0L, components)));
    for (long c = 0; c < components; ++c) {
        auto frame = componentFrame(c);
        CGFloat height = rowHeight(c);
        long count = numberOfRows(c);
        long selected = selected_[static_cast<std::size_t>(c)];
        // Rows needed on each side of the selected one, counting those partly cut: a height of 216
        // with rows of 32 gives 2.875, rounded up to 3, so at most seven rows are shown.
        long around = static_cast<long>(std::ceil((frame.height() / height - 1) / 2));
        auto& shown = shown_[static_cast<std::size_t>(c)];
        // Rows that left the wheel go aside for reuse.
        for (auto it = shown.begin(); it != shown.end();) {
            // Retiring comes before the loop that makes rows, so a view freed here can be reused
            // in the same pass.
            if (std::abs(it->first - selected) > around || it->first >= count) {
                it->second->removeFromSuperview();
                spare_.push_back(it->second);
                it = shown.erase(it);
            } else {
                ++it;
            }
        }
        if (!d) continue;
        for (long row = std::max(0L, selected - around); row <= std::min(count - 1, selected + around); ++row) {
            auto view = viewForRow(row, c);
            if (!view) {
                std::shared_ptr<UIView> reusing;
                if (!spare_.empty()) {
                    reusing = spare_.back();
                    spare_.pop_back();
                }
                // The spare view may come from another component. It has already left the list, so
                // the picker lets go of it if the delegate returns a different view.
                view = d->viewForRow(*this, row, c, reusing);
                if (!view) continue;
                shown.emplace_back(row, view);
                addSubview(view);
            }
            CGFloat middle = frame.height() / 2 - height / 2;
            // Existing views are moved too, which is how a new selection shifts the wheel. With a
            // height of 216, rows of 32 and row 4 selected, row 6 sits at 92 + 64 = 156.
            view->setFrame({frame.minX(), middle + static_cast<CGFloat>(row - selected) * height, frame.width(), height});
        }
    }
}

CGSize UIPickerView::sizeThatFits(CGSize size) const { return {size.width, defaultHeight}; }

void UIPickerView::touchesEnded(const UITouches& touches, const UIEvent* event) {
    if (touches.empty()) return UIView::touchesEnded(touches, event);
    auto point = touches.front()->location(this);
    long components = numberOfComponents();
    for (long c = 0; c < components; ++c) {
        auto frame = componentFrame(c);
        // The right edge is excluded, so a touch on a shared border belongs to the component on
        // the right.
        if (point.x < frame.minX() || point.x >= frame.maxX()) continue;
        CGFloat height = rowHeight(c);
        // Floor is needed above the middle band: with the band starting at 92 and rows of 32, a
        // touch at 82 gives -1, where plain truncation would give 0 and pick the selected row.
        long offset = static_cast<long>(std::floor((point.y - (frame.height() / 2 - height / 2)) / height));
        long count = numberOfRows(c);
        long row = selectedRow(c) + offset;
        if (count == 0 || row < 0 || row >= count) return;
        selectRow(row, c, true);
        // Told after the selection is stored, so selectedRow() already gives the new row; touching
        // the selected row reports it again.
        if (auto d = delegate.lock()) d->didSelectRow(*this, row, c);
        return;
    }
}

} // namespace UIKit
