/*
 * Shows a tracker category as a row that can unfold into one sub-row per tracker, and hashes the
 * models behind them. A category's model reaches ExpandableCell::update, which hands the
 * sub-models on to the sub-rows and asks for a layout if something changed. Touches travel the
 * other way: a sub-row calls its closures, which the category row has set to pass the tracker on
 * to its own. One routine, place, serves both measuring and layout, so the two agree.
 */
#include "Mivell/Sources/Components/Legal/Consent/Cells/ExpandableCell.hpp"

#include "Mivell/Sources/Components/Legal/Consent/Cells/BasicCell.hpp"

#include "Mornel/Sources/UIKit/TargetActionable.hpp"

#include <algorithm>
#include <limits>

namespace Mivell {

namespace {
using UIKit::CGFloat;
using Events = UIKit::UIControl::Events;

constexpr CGFloat unlimited = std::numeric_limits<CGFloat>::max();

// The old seed takes part in the mix, so the same values combined in another order generally give
// another result.
void combine(std::size_t& seed, std::size_t value) { seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); }

std::size_t trackerHash(const TrackingConsentState::Tracker& tracker) {
    std::size_t seed = 0;
    const auto& info = tracker.info;
    // The list holds pointers, so the four strings are hashed without being copied.
    for (const auto* text : {&info.id, &info.title, &info.description, &info.retention})
        combine(seed, std::hash<std::string>{}(*text));
    combine(seed, static_cast<std::size_t>(info.category));
    combine(seed, static_cast<std::size_t>(tracker.consent));
    return seed;
}
} // namespace

std::size_t ExpandedSubCellVM::hashValue() const {
    std::size_t seed = style.hashValue();
    combine(seed, trackerHash(tracker));
    combine(seed, isOn);
    return seed;
}

// Covers the fields operator== compares, sub-rows included, so equal models hash alike. Unfolding
// a row or switching one of its trackers therefore normally changes the row's hash.
std::size_t ExpandableCellVM::hashValue() const {
    std::size_t seed = style.hashValue();
    combine(seed, std::hash<std::string_view>{}(toString(category)));
    combine(seed, isOn);
    combine(seed, subCells.size());
    for (const auto& sub : subCells) combine(seed, sub.hashValue());
    combine(seed, isExpanded);
    return seed;
}

// Sub-row.

void ExpandedSubCell::setup() {
    addSubview(title);
    addSubview(toggle);
    addSubview(infoButton);
    std::weak_ptr<ExpandedSubCell> weak = shared<ExpandedSubCell>();
    Mornel::on<UIKit::UISwitch>(toggle, Events::valueChanged(), [weak](std::shared_ptr<UIKit::UISwitch> control) {
        auto self = weak.lock();
        if (!self || !self->model() || !self->didToggle || !control) return;
        // Takes the tracker from the model at the time of the touch, so a sub-row that has since
        // been given another model reports the right one.
        self->didToggle(self->model()->tracker, control->isOn());
    });
    Mornel::on<SardelElements::ImageButton>(infoButton, Events::touchUpInside(), [weak](auto) {
        auto self = weak.lock();
        if (!self || !self->model() || !self->didTapInfoButton) return;
        self->didTapInfoButton(self->model()->tracker);
    });
}

void ExpandedSubCell::style() { setBackgroundColor(UIKit::UIColor::clear()); }

void ExpandedSubCell::update(const std::optional<ExpandedSubCellVM>& oldModel) {
    const auto& current = model();
    if (!current) return;
    current->style.subcellTitle(*title, current->tracker.info.title);
    current->style.cellToggle(*toggle);
    // Puts the switch back to what the model says, without animation, even if a touch has moved it
    // in the meantime.
    toggle->setOn(current->isOn, false);
    current->style.subcellInfoButton(*infoButton, true);
    // Skips the layout when the model equals the last one. Otherwise it is done at once, since the
    // title's width moves the info button.
    if (!oldModel || !(*oldModel == *current)) {
        setNeedsLayout();
        layoutIfNeeded();
    }
}

void ExpandedSubCell::layoutSubviews() {
    ModellableView::layoutSubviews();
    const CGFloat width = bounds().width();
    // The title is no wider than its text, so that the info button can follow it, and is capped to
    // leave 71 for the switch. At width 335 a title of 120 puts the button at 130; with a switch
    // 51 wide starting at 282, the button is 152 wide.
    const CGFloat titleWidth = std::max<CGFloat>(0, std::min(title->intrinsicContentSize().width, width - 71));
    title->setFrame({0, 25, titleWidth, consentTextHeight(*title, titleWidth)});
    const UIKit::CGSize switchSize = toggle->intrinsicContentSize();
    const CGFloat titleMid = title->frame().midY();
    toggle->setFrame({width - 2 - switchSize.width, titleMid - switchSize.height / 2, switchSize.width, switchSize.height});
    const CGFloat infoHeight = infoButton->intrinsicContentSize().height;
    const CGFloat infoLeft = title->frame().maxX() + 10;
    infoButton->setFrame({infoLeft, titleMid - infoHeight / 2, std::max<CGFloat>(0, toggle->frame().minX() - infoLeft),
                          infoHeight});
}

UIKit::CGSize ExpandedSubCell::sizeThatFits(UIKit::CGSize size) const {
    if (!model()) return {0, 0};
    // The 33 is the 25 above the title in layoutSubviews plus 8 below it. The title is measured at
    // its widest, where it wraps just as it does in the layout.
    return {size.width, consentTextHeight(*title, size.width - 71) + 33};
}

// Category row.

ExpandableCell::ExpandableCell() { setBackgroundColor(UIKit::UIColor::clear()); }

void ExpandableCell::installSubviews() {
    if (installed_) return;
    installed_ = true;
    auto content = contentView();
    content->addSubview(title);
    content->addSubview(subtitle);
    content->addSubview(toggle);
    content->addSubview(expandButton);
    std::weak_ptr<ExpandableCell> weak = shared<ExpandableCell>();
    Mornel::on<UIKit::UISwitch>(toggle, Events::valueChanged(), [weak](std::shared_ptr<UIKit::UISwitch> control) {
        auto self = weak.lock();
        if (!self || !self->model() || !self->didToggle || !control) return;
        self->didToggle(self->model()->category, control->isOn());
    });
    Mornel::on<SardelElements::ImageButton>(expandButton, Events::touchUpInside(), [weak](auto) {
        auto self = weak.lock();
        if (!self || !self->model() || !self->didTapExpandButton) return;
        self->didTapExpandButton(self->model()->category);
    });
}

// Replaces the sub-rows with `count` new ones that have no model yet; update gives them theirs
// right afterwards. Their closures hold the cell weakly, because the cell owns the sub-rows and a
// strong reference would form a cycle.
void ExpandableCell::rebuildSubCells(std::size_t count) {
    // Clearing the vector alone would leave the old sub-rows in the content view, which holds them
    // too.
    for (const auto& sub : subCells) sub->removeFromSuperview();
    subCells.clear();
    std::weak_ptr<ExpandableCell> weak = shared<ExpandableCell>();
    for (std::size_t i = 0; i < count; ++i) {
        auto sub = Sardel::makeView<ExpandedSubCell>();
        subCells.push_back(sub);
        contentView()->addSubview(sub);
        sub->didToggle = [weak](const Tracker& tracker, bool enabled) {
            auto self = weak.lock();
            if (self && self->didToggleSubCell) self->didToggleSubCell(tracker, enabled);
        };
        sub->didTapInfoButton = [weak](const Tracker& tracker) {
            auto self = weak.lock();
            if (self && self->didTapInfoButton) self->didTapInfoButton(tracker);
        };
    }
}

void ExpandableCell::update(const std::optional<ExpandableCellVM>& oldModel) {
    installSubviews();
    const auto& current = model();
    if (!current) return;
    current->style.cellTitle(*title, Mivell::title(current->category));
    current->style.cellSubtitle(*subtitle, Mivell::subtitle(current->category));
    current->style.cellToggle(*toggle);
    toggle->setOn(current->isOn, false);
    // Sub-rows are reused while their number stays the same: going from three trackers to three
    // others just sets new models, going from three to four builds four new views.
    if (!oldModel || oldModel->subCells.size() != current->subCells.size()) rebuildSubCells(current->subCells.size());
    // The index runs over both vectors, so models are handed out only when the sizes match.
    if (subCells.size() == current->subCells.size())
        for (std::size_t i = 0; i < subCells.size(); ++i) subCells[i]->setModel(current->subCells[i]);
    current->style.cellExpandButton(*expandButton, current->isExpanded);
    for (const auto& sub : subCells) sub->setHidden(!current->isExpanded);
    if (!oldModel || !(*oldModel == *current)) {
        ++layoutRequests_;
        setNeedsLayout();
    }
}

// Although const, this moves the subviews, so measuring at one width leaves the frames at that
// width until the next layout.
CGFloat ExpandableCell::place(CGFloat width) const {
    const CGFloat expandWidth = expandButton->intrinsicContentSize().width;
    const UIKit::CGSize switchSize = toggle->intrinsicContentSize();
    // The 52 covers the gaps of 25 on both sides of the switch and 2 to spare. At width 335, with
    // an expand button of 24 and a switch of 51, the text gets 208, the switch starts at 233 and
    // the expand button at 309.
    const CGFloat textWidth = std::max<CGFloat>(0, width - (expandWidth + switchSize.width + 52));
    const CGFloat titleHeight = consentTextHeight(*title, textWidth);
    title->setFrame({0, 25, textWidth, titleHeight});
    const CGFloat subtitleHeight = consentTextHeight(*subtitle, textWidth);
    subtitle->setFrame({0, title->frame().maxY() + 7, textWidth, subtitleHeight});
    toggle->setFrame({subtitle->frame().maxX() + 25, 25 + (titleHeight + 7 + subtitleHeight - switchSize.height) / 2,
                      switchSize.width, switchSize.height});
    const CGFloat expandHeight = expandButton->intrinsicContentSize().height;
    const CGFloat expandLeft = toggle->frame().maxX() + 25;
    expandButton->setFrame({expandLeft, toggle->frame().midY() - expandHeight / 2,
                            std::max<CGFloat>(0, width - expandLeft), expandHeight});
    const bool expanded = model() && model()->isExpanded;
    CGFloat bottom = subtitle->frame().maxY();
    CGFloat lowest = bottom;
    for (const auto& sub : subCells) {
        // A folded row gives its sub-rows no height, so they add nothing to the total. With the
        // subtitle ending at 98 and two sub-rows of 53, the row needs 98 + 106 + 8 = 212 unfolded
        // and 106 folded.
        const CGFloat height = expanded ? sub->sizeThatFits({width - 10, unlimited}).height : 0;
        sub->setFrame({5, bottom, width - 10, height});
        bottom += height;
        lowest = std::max(lowest, bottom);
    }
    return lowest + 8;
}

void ExpandableCell::layoutSubviews() {
    installSubviews();
    ConfigurableTableCell::layoutSubviews();
    place(contentView()->bounds().width());
}

UIKit::CGSize ExpandableCell::sizeThatFits(UIKit::CGSize size) const {
    if (!model()) return {0, 0};
    // Sizing lays the row out at the asked width, as the table will.
    return {size.width, place(size.width)};
}

} // namespace Mivell
