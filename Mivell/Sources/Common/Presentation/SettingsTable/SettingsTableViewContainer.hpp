#pragma once

#include "Mivell/Sources/Common/Models/Legal/TrackingConsentState.hpp"
#include "Platform/Sardel/ModellableView.hpp"
#include "Platform/SardelElements/Cells.hpp"
#include "Platform/UIKit/Lists/UITableView.hpp"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace Mivell {

// The settings table is written once for the three row classes that the
// privacy settings define. `Rows` names them:
//   Rows::DescriptionCell, Rows::BasicCell, Rows::ExpandableCell
// each a SardelElements::ConfigurableTableCell<Cell, VM> whose VM compares with
// == and hashes with std::hash; the expandable row's VM has `isExpanded`, and
// the row has the closures `didToggle(category, enabled)`,
// `didTapExpandButton(category)`, `didToggleSubCell(tracker, enabled)` and
// `didTapInfoButton(tracker)`.

namespace SettingsTableDetail {
// Stops the program through the framework's fatal path.
[[noreturn]] void stop(std::string_view message);
// Combines a hash into a seed.
inline std::size_t combine(std::size_t seed, std::size_t value) {
    return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}
// Gives the table its look: clear, no selection, no indicator, bounces,
// no separators, rows and headers as high as they need, no footer.
void styleTable(UIKit::UITableView& table);
} // namespace SettingsTableDetail

template <class Rows>
struct SettingsTableViewContainerVMOf {
    using DescriptionCellVM = typename Rows::DescriptionCell::ViewModel;
    using BasicCellVM = typename Rows::BasicCell::ViewModel;
    using ExpandableCellVM = typename Rows::ExpandableCell::ViewModel;

    // One row: the payload's alternative is the row's kind (its index is the
    // kind's number: description 0, basic 1, expandable 2).
    struct Cell {
        enum class Kind { description = 0, basic = 1, expandable = 2 };
        std::variant<DescriptionCellVM, BasicCellVM, ExpandableCellVM> model;

        static Cell description(DescriptionCellVM vm) { return {std::move(vm)}; }
        static Cell basic(BasicCellVM vm) { return {std::move(vm)}; }
        static Cell expandable(ExpandableCellVM vm) { return {std::move(vm)}; }

        Kind kind() const { return static_cast<Kind>(model.index()); }
        const ExpandableCellVM* expandableModel() const { return std::get_if<ExpandableCellVM>(&model); }

        // The kind's number first, then the payload's hash.
        std::size_t hashValue() const {
            return std::visit(
                [this](const auto& payload) {
                    using P = std::decay_t<decltype(payload)>;
                    return SettingsTableDetail::combine(std::hash<std::size_t>{}(model.index()), std::hash<P>{}(payload));
                },
                model);
        }
        // A row is its own identity for list diffing.
        std::size_t diffIdentifier() const { return hashValue(); }
        bool isContentEqual(const Cell& other) const { return *this == other; }

        // Same kind and equal payloads.
        friend bool operator==(const Cell&, const Cell&) = default;
    };

    std::vector<Cell> cells;
    friend bool operator==(const SettingsTableViewContainerVMOf&, const SettingsTableViewContainerVMOf&) = default;
};

// How the table follows a change of its model.
enum class SettingsTableRefresh { none, inPlace, reload };

// Decides from the old and the new rows: no old model or another length
// reloads; one changed row that keeps its kind and its height (a description
// or basic row, or an expandable row whose expanded state is that of the old
// row it is compared with) redraws in place; nothing changed does nothing;
// anything else reloads. A row that changed its kind reloads the table: the
// row on screen is of the old kind and cannot draw the new one.
template <class Rows>
SettingsTableRefresh settingsTableRefresh(const std::optional<SettingsTableViewContainerVMOf<Rows>>& old,
                                          const SettingsTableViewContainerVMOf<Rows>& now) {
    using Cell = typename SettingsTableViewContainerVMOf<Rows>::Cell;
    if (!old || old->cells.size() != now.cells.size()) return SettingsTableRefresh::reload;
    std::vector<std::size_t> changed;
    for (std::size_t i = 0; i < now.cells.size(); ++i)
        if (!(now.cells[i] == old->cells[i])) changed.push_back(i);
    if (changed.empty()) return SettingsTableRefresh::none;
    if (changed.size() > 1) return SettingsTableRefresh::reload;
    const std::size_t at = changed.front();
    const Cell& cell = now.cells[at];
    if (cell.kind() != old->cells[at].kind()) return SettingsTableRefresh::reload;
    const auto* expandable = cell.expandableModel();
    if (!expandable) return SettingsTableRefresh::inPlace;
    // The expanded state is checked against the old row at the first place
    // where the new list holds this very row.
    std::size_t first = 0;
    while (!(now.cells[first] == cell)) ++first;
    const auto* before = old->cells[first].expandableModel();
    if (before && before->isExpanded == expandable->isExpanded) return SettingsTableRefresh::inPlace;
    return SettingsTableRefresh::reload;
}

// The settings rows in one grouped table, drawn from a model that the owner
// rebuilds on every change. A change confined to one row that keeps its
// height redraws the rows on screen; any other change reloads the table.
// Made with Sardel::makeView, which runs setup() and style().
template <class Rows>
class SettingsTableViewContainerOf : public Sardel::ModellableView<SettingsTableViewContainerVMOf<Rows>>,
                                     public UIKit::UITableViewDataSource,
                                     public UIKit::UITableViewDelegate {
public:
    using VM = SettingsTableViewContainerVMOf<Rows>;
    using Cell = typename VM::Cell;
    using DescriptionCell = typename Rows::DescriptionCell;
    using BasicCell = typename Rows::BasicCell;
    using ExpandableCell = typename Rows::ExpandableCell;
    using TrackerCategory = TrackingConsentState::TrackerCategory;
    using Tracker = TrackingConsentState::Tracker;
    using TrackerInfo = TrackingConsentState::TrackerInfo;

    explicit SettingsTableViewContainerOf(UIKit::CGRect frame = UIKit::CGRect())
        : tableView(std::make_shared<UIKit::UITableView>(UIKit::CGRect(), UIKit::UITableViewStyle::grouped)) {
        this->setFrame(frame);
    }

    std::shared_ptr<UIKit::UITableView> tableView;
    // No row calls it: the basic row's switch is fixed on.
    std::function<void(bool)> didToggleBasicCell;
    std::function<void(TrackerCategory, bool)> didToggleExpandableCell;
    std::function<void(TrackerCategory)> didTapExpandSubCells;
    std::function<void(const Tracker&, bool)> didToggleSubCell;
    // Receives the tracker's description, not the tracker.
    std::function<void(const TrackerInfo&)> didTapSubCellInfoButton;

    void setup() override {
        this->addSubview(tableView);
        setupTableView();
    }

    void style() override {
        this->setBackgroundColor(UIKit::UIColor::clear());
        SettingsTableDetail::styleTable(*tableView);
    }

    void layoutSubviews() override {
        Sardel::ModellableView<VM>::layoutSubviews();
        tableView->setFrame(this->bounds());
    }

    virtual void setupTableView() {
        auto self = this->template shared<SettingsTableViewContainerOf>();
        tableView->setDelegate(std::static_pointer_cast<UIKit::UITableViewDelegate>(self));
        tableView->dataSource = std::static_pointer_cast<UIKit::UITableViewDataSource>(self);
        SardelElements::registerCell<BasicCell>(*tableView);
        SardelElements::registerCell<ExpandableCell>(*tableView);
        SardelElements::registerCell<DescriptionCell>(*tableView);
    }

    long numberOfRowsInSection(UIKit::UITableView&, long) override {
        const auto& model = this->model();
        return model ? static_cast<long>(model->cells.size()) : 0;
    }

    std::shared_ptr<UIKit::UITableViewCell> cellForRowAt(UIKit::UITableView& table, const UIKit::IndexPath& path) override {
        return cell(table, path);
    }

    // The row at `path`, dequeued under its kind's class and configured.
    virtual std::shared_ptr<UIKit::UITableViewCell> cell(UIKit::UITableView& table, const UIKit::IndexPath& path) {
        const auto& model = this->model();
        if (!model || path.row() < 0 || path.row() >= static_cast<long>(model->cells.size()))
            return table.dequeueReusableCell(BasicCell::reuseIdentifierOfClass(), path);
        const Cell& value = model->cells[static_cast<std::size_t>(path.row())];
        std::string identifier;
        switch (value.kind()) {
        case Cell::Kind::description: identifier = DescriptionCell::reuseIdentifierOfClass(); break;
        case Cell::Kind::basic: identifier = BasicCell::reuseIdentifierOfClass(); break;
        case Cell::Kind::expandable: identifier = ExpandableCell::reuseIdentifierOfClass(); break;
        }
        auto dequeued = table.dequeueReusableCell(identifier, path);
        if (!configure(dequeued, path)) SettingsTableDetail::stop("Wrong cell type");
        return dequeued;
    }

    void update(const std::optional<VM>& oldModel) override {
        const auto& model = this->model();
        if (!model) return;
        switch (settingsTableRefresh<Rows>(oldModel, *model)) {
        case SettingsTableRefresh::none: break;
        case SettingsTableRefresh::inPlace: refreshVisibleRows(); break;
        case SettingsTableRefresh::reload: tableView->reloadData(); break;
        }
    }

private:
    // Configures the row by its class; false when it is none of the three.
    bool configure(const std::shared_ptr<UIKit::UITableViewCell>& row, const UIKit::IndexPath& path) {
        if (auto basic = std::dynamic_pointer_cast<BasicCell>(row)) {
            configureBasic(*basic, path);
        } else if (auto expandable = std::dynamic_pointer_cast<ExpandableCell>(row)) {
            configureExpandable(*expandable, path);
        } else if (auto description = std::dynamic_pointer_cast<DescriptionCell>(row)) {
            configureDescription(*description, path);
        } else {
            return false;
        }
        return true;
    }

    // The row's value at `path`, which must be of the kind `Payload`.
    template <class Payload>
    const Payload& payload(const UIKit::IndexPath& path) const {
        const auto& model = this->model();
        if (!model || path.row() < 0 || path.row() >= static_cast<long>(model->cells.size()))
            SettingsTableDetail::stop("Invalid indexPath " + path.description());
        const auto* value = std::get_if<Payload>(&model->cells[static_cast<std::size_t>(path.row())].model);
        if (!value) SettingsTableDetail::stop("Wrong cell type");
        return *value;
    }

    void configureBasic(BasicCell& row, const UIKit::IndexPath& path) {
        row.setModel(payload<typename VM::BasicCellVM>(path));
    }
    void configureDescription(DescriptionCell& row, const UIKit::IndexPath& path) {
        row.setModel(payload<typename VM::DescriptionCellVM>(path));
    }
    void configureExpandable(ExpandableCell& row, const UIKit::IndexPath& path) {
        row.setModel(payload<typename VM::ExpandableCellVM>(path));
        std::weak_ptr<SettingsTableViewContainerOf> weak = this->template shared<SettingsTableViewContainerOf>();
        row.didToggle = [weak](TrackerCategory category, bool enabled) {
            if (auto self = weak.lock(); self && self->didToggleExpandableCell) self->didToggleExpandableCell(category, enabled);
        };
        row.didTapExpandButton = [weak](TrackerCategory category) {
            if (auto self = weak.lock(); self && self->didTapExpandSubCells) self->didTapExpandSubCells(category);
        };
        row.didToggleSubCell = [weak](const Tracker& tracker, bool enabled) {
            if (auto self = weak.lock(); self && self->didToggleSubCell) self->didToggleSubCell(tracker, enabled);
        };
        row.didTapInfoButton = [weak](const Tracker& tracker) {
            if (auto self = weak.lock(); self && self->didTapSubCellInfoButton) self->didTapSubCellInfoButton(tracker.info);
        };
    }

    // Sets the rows on screen to their new values; nothing is inserted,
    // removed or reloaded, so the scroll position and the heights stay.
    void refreshVisibleRows() {
        for (const auto& path : tableView->indexPathsForVisibleRows())
            if (auto row = tableView->cellForRow(path)) configure(row, path);
    }
};

} // namespace Mivell
