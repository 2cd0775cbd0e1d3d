/*
 * Stacks a table's sections and rows as rectangles and gives cells only to the rows on screen.
 * prepareRows asks the data source and delegate for counts and heights, builds the rectangles from
 * y = 0 down and sets the content size. layoutSubviews compares them with the visible bounds,
 * moves cells that left into pools kept by reuse identifier, then fetches cells for the rows that
 * came in. Geometry queries such as rectForRow run prepareRows first, so they work before a
 * layout. The rectangles are kept until reloadData, setDelegate or setTableFooterView clears
 * rowsValid_.
 */
#include "Platform/UIKit/Lists/UITableView.hpp"

#include "Platform/Runtime/FatalError.hpp"
#include "Platform/UIKit/Lists/Internals/ReusePool.hpp"
#include "Platform/UIKit/Views/UILabel.hpp"

#include <algorithm>

namespace UIKit {

UITableViewCell::UITableViewCell(CGRect frame) : UIView(frame) {}

std::shared_ptr<UIView> UITableViewCell::contentView() {
    if (!contentView_) {
        contentView_ = std::make_shared<UIView>(CGRect(0, 0, bounds().width(), bounds().height()));
        addSubview(contentView_);
    }
    return contentView_;
}

std::shared_ptr<UILabel> UITableViewCell::textLabel() {
    if (!textLabel_) {
        textLabel_ = std::make_shared<UILabel>();
        contentView()->addSubview(textLabel_);
        setNeedsLayout();
    }
    return textLabel_;
}

namespace {
constexpr CGFloat kLabelInset = 16;
constexpr CGFloat kLabelPadding = 11;
constexpr CGFloat kStandardRowHeight = 44;
} // namespace

// The text height is capped at the cell's height, so the label cannot start above the top edge. In
// a cell of 320 by 44 with text 20 high, the label is 288 wide and sits at x = 16, y = 12.
void UITableViewCell::layoutSubviews() {
    contentView()->setFrame({0, 0, bounds().width(), bounds().height()});
    if (textLabel_) {
        CGFloat width = std::max<CGFloat>(0, bounds().width() - 2 * kLabelInset);
        CGFloat height = std::min(textLabel_->sizeThatFits({width, 0}).height, bounds().height());
        textLabel_->setFrame({kLabelInset, (bounds().height() - height) / 2, width, height});
    }
}

// Text 20 high gives 42 with its padding and is raised to 44; text 40 high gives 62. A cell whose
// label was never asked for falls back to the plain view's size.
CGSize UITableViewCell::sizeThatFits(CGSize size) const {
    if (!textLabel_) return UIView::sizeThatFits(size);
    CGFloat width = std::max<CGFloat>(0, size.width - 2 * kLabelInset);
    CGFloat text = textLabel_->sizeThatFits({width, 0}).height;
    return {size.width, std::max(kStandardRowHeight, text + 2 * kLabelPadding)};
}

UITableView::UITableView(CGRect frame, UITableViewStyle style) : UIScrollView(frame), style_(style) {
    if (style == UITableViewStyle::grouped) sectionSpacing = 35;
}

void UITableView::setDelegate(const std::shared_ptr<UITableViewDelegate>& delegate) {
    // The delegate is held weakly twice, typed here for row and header calls and in the base for
    // scroll events, so both must change together. It can also change heights, hence the new
    // measuring pass.
    tableDelegate_ = delegate;
    UIScrollView::delegate = delegate;
    rowsValid_ = false;
    setNeedsLayout();
}

void UITableView::setTableFooterView(std::shared_ptr<UIView> view) {
    // Only the old footer leaves at once; the new one is placed by prepareRows and added by the
    // next layoutSubviews. Null removes the footer.
    if (footerView_) footerView_->removeFromSuperview();
    footerView_ = std::move(view);
    rowsValid_ = false;
    setNeedsLayout();
}

void UITableView::registerCell(const std::string& reuseIdentifier, CellFactory make) {
    factories_[reuseIdentifier] = std::move(make);
}

std::shared_ptr<UITableViewCell> UITableView::dequeueReusableCell(const std::string& reuseIdentifier, const IndexPath&) {
    auto factory = factories_.find(reuseIdentifier);
    if (factory == factories_.end())
        Runtime::fatalError("unable to dequeue a cell with identifier " + reuseIdentifier +
                            " - must register a class for the identifier");
    // The callback stamps the identifier on the cell. That is how the cell finds its pool again
    // later, and layoutSubviews stops on a cell without one.
    return detail::dequeueFromPool<UITableViewCell>(
        pools_[reuseIdentifier], factory->second, [&](UITableViewCell& cell) { cell.reuseIdentifier_ = reuseIdentifier; },
        "A registered cell class made no cell");
}

// Nothing is asked here: the questions wait for the next prepareRows. The selection is kept, so a
// new cell at the selected path is marked again when it is laid out.
void UITableView::reloadData() {
    ++reloads_;
    for (auto& [path, cell] : displayed_) {
        cell->removeFromSuperview();
        pools_[cell->reuseIdentifier()].push_back(cell);
    }
    displayed_.clear();
    for (auto& [section, header] : headers_) header->removeFromSuperview();
    headers_.clear();
    rowsValid_ = false;
    setNeedsLayout();
}

void UITableView::prepareRows() {
    if (rowsValid_) return;
    // Set before the questions below, so a delegate or data source that calls back into
    // numberOfRows or rectForRow does not start a second pass; it sees the rows built so far.
    rowsValid_ = true;
    rows_.clear();
    headerRects_.clear();
    auto source = dataSource.lock();
    auto d = delegate();
    CGFloat y = 0;
    // Without a data source there are no sections, so the loop never uses the null pointer.
    long sections = source ? source->numberOfSections(*this) : 0;
    CGFloat width = bounds().width();
    for (long s = 0; s < sections; ++s) {
        // Spacing goes between sections, not before the first. With two 44-point rows per section,
        // no headers or footers and a spacing of 35, section 1 starts at 88 + 35 = 123.
        if (s > 0) y += sectionSpacing;
        CGFloat header = sectionHeaderHeight;
        if (d)
            if (auto asked = d->heightForHeaderInSection(*this, s)) header = *asked;
        // Either the table or the delegate can ask for measuring. The view made here serves only
        // for its height; layoutSubviews asks for another when the header comes on screen.
        if (header == automaticDimension) {
            auto view = d ? d->viewForHeaderInSection(*this, s) : nullptr;
            header = view ? view->sizeThatFits({width, 0}).height : 0;
        }
        // Each section adds one entry, even of zero height, so the index here is the section
        // number. A negative height would pull the rows up, so it counts as 0.
        headerRects_.push_back({0, y, width, std::max<CGFloat>(0, header)});
        y += headerRects_.back().height();
        std::vector<CGRect> rows;
        long count = source->numberOfRowsInSection(*this, s);
        for (long r = 0; r < count; ++r) {
            auto path = IndexPath::forRow(r, s);
            CGFloat height = rowHeight;
            if (d)
                if (auto asked = d->heightForRowAt(*this, path)) height = *asked;
            if (height == automaticDimension) {
                // Measures the row's cell, which then waits in the pool.
                auto cell = source->cellForRowAt(*this, path);
                height = cell->sizeThatFits({width, 0}).height;
                pools_[cell->reuseIdentifier()].push_back(cell);
            }
            rows.push_back({0, y, width, height});
            y += height;
        }
        rows_.push_back(std::move(rows));
        y += sectionFooterHeight;
    }
    // The footer keeps its own height and takes the table's width.
    if (footerView_) {
        footerView_->setFrame({0, y, width, footerView_->bounds().height()});
        y += footerView_->bounds().height();
    }
    setContentSize({width, y});
}

CGRect UITableView::rectForHeaderInSection(long section) {
    // numberOfSections runs prepareRows, so the rectangles exist by the time they are read.
    if (section < 0 || section >= numberOfSections()) return CGRect::zero();
    return headerRects_[static_cast<std::size_t>(section)];
}

std::shared_ptr<UIView> UITableView::headerView(long section) const {
    auto found = headers_.find(section);
    return found == headers_.end() ? nullptr : found->second;
}

long UITableView::numberOfSections() {
    prepareRows();
    return static_cast<long>(rows_.size());
}

long UITableView::numberOfRows(long section) {
    prepareRows();
    return section >= 0 && section < static_cast<long>(rows_.size())
               ? static_cast<long>(rows_[static_cast<std::size_t>(section)].size())
               : 0;
}

CGRect UITableView::rectForRow(const IndexPath& path) {
    // numberOfRows builds the rectangles and answers 0 for an unknown section, so this test guards
    // both indexes.
    if (path.row() < 0 || path.row() >= numberOfRows(path.section)) return CGRect::zero();
    return rows_[static_cast<std::size_t>(path.section)][static_cast<std::size_t>(path.row())];
}

void UITableView::layoutSubviews() {
    UIScrollView::layoutSubviews();
    prepareRows();
    auto visible = bounds();
    std::set<IndexPath> wanted;
    for (std::size_t s = 0; s < rows_.size(); ++s)
        for (std::size_t r = 0; r < rows_[s].size(); ++r) {
            const auto& f = rows_[s][r];
            // Touching an edge is not enough: with bounds from 0 to 480, a row from 440 to 484 is
            // wanted and one starting at 480 is not. Rows of zero height get no cell.
            if (f.maxY() > visible.minY() && f.minY() < visible.maxY() && f.height() > 0)
                wanted.insert(IndexPath::forRow(static_cast<long>(r), static_cast<long>(s)));
        }
    // Leaving cells go to the pools before new ones are fetched, so a row scrolling in can reuse a
    // cell that scrolled out in the same pass.
    for (auto it = displayed_.begin(); it != displayed_.end();) {
        if (wanted.count(it->first)) {
            ++it;
            continue;
        }
        it->second->removeFromSuperview();
        pools_[it->second->reuseIdentifier()].push_back(it->second);
        it = displayed_.erase(it);
    }
    auto source = dataSource.lock();
    for (const auto& path : wanted) {
        auto& cell = displayed_[path];
        // The lookup above makes an empty entry for a row just come into view. Rows already shown
        // keep their cell and are not asked for again.
        if (!cell) {
            cell = source->cellForRowAt(*this, path);
            Runtime::precondition(cell && !cell->reuseIdentifier().empty(),
                                  "The cell returned from cellForRowAt was not retrieved by calling dequeueReusableCell");
            // A pooled cell may have served another row, so its state is set from the table's own
            // selection.
            cell->setSelected(selected_ == path);
            addSubview(cell);
        }
        cell->setFrame(rectForRow(path));
    }
    auto d = delegate();
    for (std::size_t s = 0; s < headerRects_.size(); ++s) {
        long section = static_cast<long>(s);
        const auto& f = headerRects_[s];
        bool shown = f.height() > 0 && f.maxY() > visible.minY() && f.minY() < visible.maxY();
        // Headers have no pool: one that leaves is dropped, and the delegate is asked again when
        // it returns.
        auto found = headers_.find(section);
        if (!shown) {
            if (found != headers_.end()) {
                found->second->removeFromSuperview();
                headers_.erase(found);
            }
            continue;
        }
        if (found == headers_.end()) {
            auto view = d ? d->viewForHeaderInSection(*this, section) : nullptr;
            // A header height without a view leaves an empty gap of that height.
            if (!view) continue;
            found = headers_.emplace(section, view).first;
            addSubview(view);
        }
        found->second->setFrame(f);
    }
    if (footerView_ && footerView_->superview().get() != this) addSubview(footerView_);
}

std::shared_ptr<UITableViewCell> UITableView::cellForRow(const IndexPath& path) const {
    auto found = displayed_.find(path);
    return found == displayed_.end() ? nullptr : found->second;
}

// Paths come in the map's key order and reflect the last layout, not any scrolling since.
std::vector<IndexPath> UITableView::indexPathsForVisibleRows() const {
    std::vector<IndexPath> out;
    for (const auto& [path, cell] : displayed_) out.push_back(path);
    return out;
}

std::optional<IndexPath> UITableView::indexPathForRow(CGPoint point) {
    prepareRows();
    for (std::size_t s = 0; s < rows_.size(); ++s)
        for (std::size_t r = 0; r < rows_[s].size(); ++r) {
            const auto& f = rows_[s][r];
            // The far edges are excluded, so with 44-point rows from 0, y = 44 belongs to the
            // second row. Headers, footers and section gaps match no row.
            if (point.y >= f.minY() && point.y < f.maxY() && point.x >= f.minX() && point.x < f.maxX())
                return IndexPath::forRow(static_cast<long>(r), static_cast<long>(s));
        }
    return std::nullopt;
}

// The old row is cleared first, so selecting the same row again leaves it selected. A row off
// screen has no cell to mark; layoutSubviews does that when it appears. The delegate is not told
// here.
void UITableView::selectRow(const std::optional<IndexPath>& path, bool animated) {
    if (selected_)
        if (auto cell = cellForRow(*selected_)) cell->setSelected(false, animated);
    selected_ = path;
    if (path)
        if (auto cell = cellForRow(*path)) cell->setSelected(true, animated);
}

void UITableView::deselectRow(const IndexPath& path, bool animated) {
    if (selected_ != path) return;
    selectRow(std::nullopt, animated);
}

// A tap outside the rows keeps the selection. The previous path is copied before selectRow
// overwrites it, so the delegate hears of the deselection first, then the selection. Tapping the
// selected row again reports only the selection.
void UITableView::touchesEnded(const UITouches& touches, const UIEvent* event) {
    if (touches.empty() || !allowsSelection) return UIScrollView::touchesEnded(touches, event);
    auto path = indexPathForRow(touches.front()->location(this));
    if (!path) return;
    auto d = delegate();
    auto previous = selected_;
    selectRow(path, false);
    if (d && previous && previous != path) d->didDeselectRowAt(*this, *previous);
    if (d) d->didSelectRowAt(*this, *path);
}

} // namespace UIKit
