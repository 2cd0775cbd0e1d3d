#pragma once

#include "Mivell/Sources/Common/Models/Legal/TrackingConsentState.hpp"
#include "Mivell/Sources/Components/Legal/TrackingConsentStyle.hpp"
#include "Platform/Sardel/ModellableView.hpp"
#include "Platform/SardelElements/Cells.hpp"
#include "Platform/SardelElements/Diffable.hpp"
#include "Platform/SardelElements/TextButton.hpp"
#include "Platform/UIKit/Views/UILabel.hpp"
#include "Platform/UIKit/Controls/UISwitch.hpp"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace Mivell {

// One tracker under an expanded category: its switch shows `isOn`.
struct ExpandedSubCellVM : SardelElements::Diffable<ExpandedSubCellVM> {
    ExpandedSubCellVM(TrackingConsentStyle style, TrackingConsentState::Tracker tracker, bool isOn)
        : style(std::move(style)), tracker(std::move(tracker)), isOn(isOn) {}
    TrackingConsentStyle style;
    TrackingConsentState::Tracker tracker;
    bool isOn;
    friend bool operator==(const ExpandedSubCellVM& a, const ExpandedSubCellVM& b) {
        return a.style == b.style && a.tracker == b.tracker && a.isOn == b.isOn;
    }
    std::size_t hashValue() const;
};

// A tracker category: its switch shows `isOn`, its trackers show while
// `isExpanded`.
struct ExpandableCellVM : SardelElements::Diffable<ExpandableCellVM> {
    ExpandableCellVM(TrackingConsentStyle style, TrackingConsentState::TrackerCategory category, bool isOn,
                     std::vector<ExpandedSubCellVM> subCells, bool isExpanded)
        : style(std::move(style)), category(category), isOn(isOn), subCells(std::move(subCells)),
          isExpanded(isExpanded) {}
    TrackingConsentStyle style;
    TrackingConsentState::TrackerCategory category;
    bool isOn;
    std::vector<ExpandedSubCellVM> subCells;
    bool isExpanded;
    friend bool operator==(const ExpandableCellVM& a, const ExpandableCellVM& b) {
        return a.style == b.style && a.category == b.category && a.isOn == b.isOn && a.subCells == b.subCells &&
               a.isExpanded == b.isExpanded;
    }
    std::size_t hashValue() const;
};

} // namespace Mivell

template <>
struct std::hash<Mivell::ExpandedSubCellVM> {
    std::size_t operator()(const Mivell::ExpandedSubCellVM& model) const { return model.hashValue(); }
};
template <>
struct std::hash<Mivell::ExpandableCellVM> {
    std::size_t operator()(const Mivell::ExpandableCellVM& model) const { return model.hashValue(); }
};

namespace Mivell {

// The row of one tracker: its title, an info button and its switch. It
// reports touches and never changes a consent itself.
class ExpandedSubCell : public Sardel::ModellableView<ExpandedSubCellVM> {
public:
    using Tracker = TrackingConsentState::Tracker;

    std::shared_ptr<UIKit::UILabel> title = std::make_shared<UIKit::UILabel>();
    std::shared_ptr<UIKit::UISwitch> toggle = std::make_shared<UIKit::UISwitch>();
    std::shared_ptr<SardelElements::ImageButton> infoButton = std::make_shared<SardelElements::ImageButton>();
    std::function<void(const Tracker&, bool)> didToggle;
    std::function<void(const Tracker&)> didTapInfoButton;

    void setup() override;
    void style() override;
    void update(const std::optional<ExpandedSubCellVM>& oldModel) override;
    void layoutSubviews() override;
    // The proposed width, and the title's height at width − 71 plus 33; zero
    // without a model.
    UIKit::CGSize sizeThatFits(UIKit::CGSize size) const override;
};

// The row of a tracker category: title, subtitle, the category's switch, the
// expand button, and below them one sub-row per tracker while expanded. Its
// subviews join the content view when the cell is first given a model or
// laid out.
class ExpandableCell : public SardelElements::ConfigurableTableCell<ExpandableCell, ExpandableCellVM> {
public:
    using Category = TrackingConsentState::TrackerCategory;
    using Tracker = TrackingConsentState::Tracker;

    ExpandableCell();

    std::shared_ptr<UIKit::UILabel> title = std::make_shared<UIKit::UILabel>();
    std::shared_ptr<UIKit::UILabel> subtitle = std::make_shared<UIKit::UILabel>();
    std::shared_ptr<UIKit::UISwitch> toggle = std::make_shared<UIKit::UISwitch>();
    std::shared_ptr<SardelElements::ImageButton> expandButton = std::make_shared<SardelElements::ImageButton>();
    std::vector<std::shared_ptr<ExpandedSubCell>> subCells;

    std::function<void(Category, bool)> didToggle;
    std::function<void(Category)> didTapExpandButton;
    std::function<void(const Tracker&, bool)> didToggleSubCell;
    std::function<void(const Tracker&)> didTapInfoButton;

    void update(const std::optional<ExpandableCellVM>& oldModel) override;
    void layoutSubviews() override;
    // The proposed width, and the lowest of the subtitle and the sub-rows
    // plus 8; zero without a model.
    UIKit::CGSize sizeThatFits(UIKit::CGSize size) const override;

    // How many layouts the row has asked for (a model equal to the last one
    // asks for none).
    int layoutRequests() const { return layoutRequests_; }

private:
    void installSubviews();
    void rebuildSubCells(std::size_t count);
    // Lays the subviews out at `width`; answers the height the row needs.
    UIKit::CGFloat place(UIKit::CGFloat width) const;
    bool installed_ = false;
    int layoutRequests_ = 0;
};

} // namespace Mivell
