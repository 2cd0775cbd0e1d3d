#pragma once

#include "Platform/UIKit/Lists/IndexPath.hpp"
#include "Platform/UIKit/Views/UILabel.hpp"
#include "Platform/UIKit/Lists/UIScrollView.hpp"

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

// A row of a table: its content goes in `contentView`. The standard text
// label, made on first use, sits in the content view 16 points in from each
// side, as high as its text at that width and centred; a cell showing it
// asks for that height plus 11 points above and below, and at least 44.
class UITableViewCell : public UIView {
public:
    explicit UITableViewCell(CGRect frame = CGRect());
    const std::string& reuseIdentifier() const { return reuseIdentifier_; }
    std::shared_ptr<UIView> contentView();
    std::shared_ptr<UILabel> textLabel();
    CGSize sizeThatFits(CGSize size) const override;
    UITableViewCellAccessoryType accessoryType = UITableViewCellAccessoryType::none;
    UITableViewCellSelectionStyle selectionStyle = UITableViewCellSelectionStyle::defaultStyle;
    bool isSelected() const { return selected_; }
    virtual void setSelected(bool selected, bool /*animated*/ = false) { selected_ = selected; }
    virtual void prepareForReuse() { selected_ = false; }
    void layoutSubviews() override;

private:
    friend class UITableView;
    std::string reuseIdentifier_;
    std::shared_ptr<UIView> contentView_;
    std::shared_ptr<UILabel> textLabel_;
    bool selected_ = false;
};

class UITableViewDataSource {
public:
    virtual ~UITableViewDataSource() = default;
    virtual long numberOfSections(UITableView&) { return 1; }
    virtual long numberOfRowsInSection(UITableView&, long section) = 0;
    virtual std::shared_ptr<UITableViewCell> cellForRowAt(UITableView&, const IndexPath&) = 0;
};

class UITableViewDelegate : public UIScrollViewDelegate {
public:
    // nullopt: the table's rowHeight.
    virtual std::optional<CGFloat> heightForRowAt(UITableView&, const IndexPath&) { return std::nullopt; }
    virtual void didSelectRowAt(UITableView&, const IndexPath&) {}
    virtual void didDeselectRowAt(UITableView&, const IndexPath&) {}
    // A section's header view (none by default) and its height (nullopt: the
    // table's sectionHeaderHeight).
    virtual std::shared_ptr<UIView> viewForHeaderInSection(UITableView&, long /*section*/) { return nullptr; }
    virtual std::optional<CGFloat> heightForHeaderInSection(UITableView&, long /*section*/) { return std::nullopt; }
};

enum class UITableViewStyle { plain, grouped };
enum class UITableViewCellSeparatorStyle { none, singleLine };

// Rows stacked in sections, one per line of the table's width. Only the rows
// that meet the visible bounds have cells; the others wait in reuse pools.
// With automaticDimension a row is as high as its cell's sizeThatFits at the
// table's width. Each section starts with its header, when the delegate gives
// one (automaticDimension: the header view's sizeThatFits at the table's
// width), and ends with sectionFooterHeight points; the tableFooterView goes
// below the last section. Header views are on screen while they meet the
// visible bounds.
class UITableView : public UIScrollView {
public:
    static constexpr CGFloat automaticDimension = -1;

    explicit UITableView(CGRect frame = CGRect(), UITableViewStyle style = UITableViewStyle::plain);
    UITableViewStyle style() const { return style_; }

    std::weak_ptr<UITableViewDataSource> dataSource;
    std::shared_ptr<UITableViewDelegate> delegate() const { return tableDelegate_.lock(); }
    void setDelegate(const std::shared_ptr<UITableViewDelegate>& delegate);

    CGFloat rowHeight = 44;
    CGFloat sectionHeaderHeight = automaticDimension;
    CGFloat sectionFooterHeight = 0;
    // Guesses for rows and headers not yet measured; the layout measures
    // every row and header, so they do not change where anything goes.
    CGFloat estimatedRowHeight = 0;
    CGFloat estimatedSectionHeaderHeight = 0;
    std::shared_ptr<UIView> tableFooterView() const { return footerView_; }
    void setTableFooterView(std::shared_ptr<UIView> view);
    CGFloat sectionSpacing = 0;  // between sections (grouped tables: 35 by default)
    UITableViewCellSeparatorStyle separatorStyle = UITableViewCellSeparatorStyle::singleLine;
    bool allowsSelection = true;

    using CellFactory = std::function<std::shared_ptr<UITableViewCell>()>;
    void registerCell(const std::string& reuseIdentifier, CellFactory make);
    template <class Cell> void registerClass(const std::string& reuseIdentifier) {
        registerCell(reuseIdentifier, [] { return std::make_shared<Cell>(); });
    }
    std::shared_ptr<UITableViewCell> dequeueReusableCell(const std::string& reuseIdentifier, const IndexPath&);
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
    CGRect rectForHeaderInSection(long section);
    // The header view of a section while it is on screen.
    std::shared_ptr<UIView> headerView(long section) const;

    std::optional<IndexPath> indexPathForSelectedRow() const { return selected_; }
    void selectRow(const std::optional<IndexPath>& path, bool animated);
    void deselectRow(const IndexPath& path, bool animated);

    void layoutSubviews() override;
    void touchesEnded(const UITouches& touches, const UIEvent* event) override;

private:
    void prepareRows();
    std::vector<std::vector<CGRect>> rows_;  // per section, per row
    std::vector<CGRect> headerRects_;        // per section
    std::map<long, std::shared_ptr<UIView>> headers_;  // on screen, by section
    std::shared_ptr<UIView> footerView_;
    bool rowsValid_ = false;
    int reloads_ = 0;
    UITableViewStyle style_;
    std::weak_ptr<UITableViewDelegate> tableDelegate_;
    std::unordered_map<std::string, CellFactory> factories_;
    std::unordered_map<std::string, std::vector<std::shared_ptr<UITableViewCell>>> pools_;
    std::map<IndexPath, std::shared_ptr<UITableViewCell>> displayed_;
    std::optional<IndexPath> selected_;
};

} // namespace UIKit
