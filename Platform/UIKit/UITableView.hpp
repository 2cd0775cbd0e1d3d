/*
 * Declares a scrolling table together with its cells, its data source and its delegate. The data
 * source supplies counts and cells, the delegate supplies heights and hears about selection, and
 * the table keeps row rectangles, displayed cells and reuse pools between them. Cell types are
 * registered under a reuse identifier before cells are dequeued by that identifier. The table
 * refers to both helpers weakly, so something else must own them.
 */
#pragma once

#include "Platform/UIKit/IndexPath.hpp"
#include "Platform/UIKit/UIScrollView.hpp"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace UIKit {

class UITableView;

enum class UITableViewCellAccessoryType { none, disclosureIndicator, detailDisclosureButton, checkmark };
enum class UITableViewCellSelectionStyle { none, blue, gray, defaultStyle };

// A row of a table: its content goes in `contentView`.
class UITableViewCell : public UIView {
public:
    explicit UITableViewCell(CGRect frame = CGRect());
    const std::string& reuseIdentifier() const { return reuseIdentifier_; }
    std::shared_ptr<UIView> contentView();
    UITableViewCellAccessoryType accessoryType = UITableViewCellAccessoryType::none;
    UITableViewCellSelectionStyle selectionStyle = UITableViewCellSelectionStyle::defaultStyle;
    bool isSelected() const { return selected_; }
    // This base version ignores the animation flag. An override has to call it, or isSelected()
    // keeps the old value.
    virtual void setSelected(bool selected, bool /*animated*/ = false) { selected_ = selected; }
    // Clears the selection so a reused cell does not carry it to another row; an override that
    // resets its own content should call this too.
    virtual void prepareForReuse() { selected_ = false; }
    void layoutSubviews() override;

private:
    // The identifier has no public setter, so this is what lets the table reach it.
    friend class UITableView;
    std::string reuseIdentifier_;
    std::shared_ptr<UIView> contentView_;
    bool selected_ = false;
};

// A source must give row counts and cells; the section count defaults to one, so a simple list can
// leave it out.
class UITableViewDataSource {
public:
    virtual ~UITableViewDataSource() = default;
    virtual long numberOfSections(UITableView&) { return 1; }
    virtual long numberOfRowsInSection(UITableView&, long section) = 0;
    virtual std::shared_ptr<UITableViewCell> cellForRowAt(UITableView&, const IndexPath&) = 0;
};

// Extends the scroll view's delegate, so one object can receive both scrolling and row events.
// Every method added here has a default, and a delegate overrides only what it needs.
class UITableViewDelegate : public UIScrollViewDelegate {
public:
    // nullopt: the table's rowHeight.
    virtual std::optional<CGFloat> heightForRowAt(UITableView&, const IndexPath&) { return std::nullopt; }
    virtual void didSelectRowAt(UITableView&, const IndexPath&) {}
    virtual void didDeselectRowAt(UITableView&, const IndexPath&) {}
};

enum class UITableViewStyle { plain, grouped };
enum class UITableViewCellSeparatorStyle { none, singleLine };

// Rows stacked in sections, one per line of the table's width. Only the rows
// that meet the visible bounds have cells; the others wait in reuse pools.
// With automaticDimension a row is as high as its cell's sizeThatFits at the
// table's width.
class UITableView : public UIScrollView {
public:
    // A marker, not a length: it is negative, so it cannot be mistaken for a real row height.
    static constexpr CGFloat automaticDimension = -1;

    explicit UITableView(CGRect frame = CGRect(), UITableViewStyle style = UITableViewStyle::plain);
    UITableViewStyle style() const { return style_; }

    // Held weakly: a source that nobody else owns is destroyed at once and the table is left
    // without one.
    std::weak_ptr<UITableViewDataSource> dataSource;
    // Gives null once the delegate is gone, so callers must check the result.
    std::shared_ptr<UITableViewDelegate> delegate() const { return tableDelegate_.lock(); }
    void setDelegate(const std::shared_ptr<UITableViewDelegate>& delegate);

    CGFloat rowHeight = 44;
    CGFloat sectionSpacing = 0;  // between sections (grouped tables: 35 by default)
    UITableViewCellSeparatorStyle separatorStyle = UITableViewCellSeparatorStyle::singleLine;
    bool allowsSelection = true;

    using CellFactory = std::function<std::shared_ptr<UITableViewCell>()>;
    void registerCell(const std::string& reuseIdentifier, CellFactory make);
    // Cell must derive from UITableViewCell and be constructible without arguments, since the
    // factory calls make_shared with none. Cells that need arguments go through registerCell with
    // their own factory.
    template <class Cell> void registerClass(const std::string& reuseIdentifier) {
        registerCell(reuseIdentifier, [] { return std::make_shared<Cell>(); });
    }
    std::shared_ptr<UITableViewCell> dequeueReusableCell(const std::string& reuseIdentifier, const IndexPath&);
    // Gives null when the cell under this identifier is not a Cell, so a mismatch between
    // registered and requested class shows up as a null pointer, not as a bad cast.
    template <class Cell> std::shared_ptr<Cell> dequeue(const std::string& reuseIdentifier, const IndexPath& path) {
        return std::dynamic_pointer_cast<Cell>(dequeueReusableCell(reuseIdentifier, path));
    }

    // Asks the data source for everything again (counted).
    void reloadData();
    int reloadDataCount() const { return reloads_; }
    long numberOfSections();
    long numberOfRows(long section);

    std::shared_ptr<UITableViewCell> cellForRow(const IndexPath& path) const;
    std::vector<IndexPath> indexPathsForVisibleRows() const;
    std::optional<IndexPath> indexPathForRow(CGPoint point);
    CGRect rectForRow(const IndexPath& path);

    // Empty when no row is selected. The table stores a single path, so at most one row is
    // recorded as selected at a time.
    std::optional<IndexPath> indexPathForSelectedRow() const { return selected_; }
    void selectRow(const std::optional<IndexPath>& path, bool animated);
    void deselectRow(const IndexPath& path, bool animated);

    void layoutSubviews() override;
    void touchesEnded(const UITouches& touches, const UIEvent* event) override;

private:
    void prepareRows();
    // Indexed by section and then row: rows_[1][2] is the third row of the second section.
    std::vector<std::vector<CGRect>> rows_;  // per section, per row
    // Starts false because no rectangles have been worked out for a new table.
    bool rowsValid_ = false;
    int reloads_ = 0;
    UITableViewStyle style_;
    std::weak_ptr<UITableViewDelegate> tableDelegate_;
    std::unordered_map<std::string, CellFactory> factories_;
    // Cells are pooled per reuse identifier, so a cell of one kind is not mixed up with those of
    // another.
    std::unordered_map<std::string, std::vector<std::shared_ptr<UITableViewCell>>> pools_;
    // Keyed by path in an ordered map, so walking it visits the cells in the order IndexPath
    // defines.
    std::map<IndexPath, std::shared_ptr<UITableViewCell>> displayed_;
    std::optional<IndexPath> selected_;
};

} // namespace UIKit
