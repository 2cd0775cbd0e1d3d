/*
 * Shows a row of week days and reports taps on them. A new model reaches update(), which reloads
 * the collection; the collection then asks the view, as its data source and delegate, for the
 * count, the sizes and the cells. The item index means a position in selectableWeekDays
 * throughout, and the day number found there goes into the cell or out to the owner. A tap changes
 * nothing on screen by itself: the circle fills once the owner sets a model with the new
 * selection.
 */
#include "App/Shared/Components/DayPickerView.hpp"

#include "App/Shared/Components/DateHelpers.hpp"
#include "App/Shared/Components/StyleUtilities.hpp"
#include "Platform/AttributedText/AttributedText.hpp"
#include "Platform/Runtime/FatalError.hpp"
#include "Platform/Runtime/FatalErrorWithLocation.hpp"

#include <limits>

namespace Components {

namespace {
// Used for both border and fill, so a selected day reads as a solid disc and an unselected one as
// a ring.
const UIKit::UIColor kCircleColor = UIKit::UIColor::displayP3(0.46, 0.35, 1.0, 1);
}

WeekDayCell::WeekDayCell(UIKit::CGRect frame)
    : UIKit::UICollectionViewCell(frame), weekDayLabel_(std::make_shared<UIKit::UILabel>()),
      toggleCircle_(std::make_shared<UIKit::UIView>()) {}

// The content view can take subviews once the cell is shared, not while it is made.
void WeekDayCell::ensureSubviews() {
    // The label's superview doubles as the mark that both views were added, so update() and
    // layoutSubviews() can each call this first, in either order.
    if (weekDayLabel_->superview()) return;
    contentView()->addSubview(weekDayLabel_);
    contentView()->addSubview(toggleCircle_);
}

void WeekDayCell::setModel(std::optional<WeekDayCellVM> model) {
    model_ = std::move(model);
    update();
}

void WeekDayCell::update() {
    ensureSubviews();
    if (!model_) return;
    const auto symbols = Components::veryShortWeekdaySymbols();
    // Day numbers start at 1 for Sunday and the symbols at index 0 for Sunday, so day 1 reads
    // symbols[0].
    const int index = model_->weekDay - 1;
    // A number outside 1...7 has no symbol and shows none.
    const std::string symbol = index >= 0 && index < static_cast<int>(symbols.size()) ? symbols[index] : "";
    AttributedText::Style style;
    style.font = Components::muliBold(14);
    style.color = UIKit::UIColor::displayP3(0.68, 0.67, 0.75, 1);
    style.alignment = UIKit::NSTextAlignment::center;
    style.lineBreakMode = UIKit::NSLineBreakMode::byTruncatingTail;
    style.tracking = 0;
    weekDayLabel_->setAttributedText(style.apply(symbol));
    weekDayLabel_->setNumberOfLines(1);
    toggleCircle_->setClipsToBounds(true);
    toggleCircle_->layer().borderColor = kCircleColor;
    toggleCircle_->layer().borderWidth = 1;
    toggleCircle_->setBackgroundColor(model_->isSelected ? kCircleColor : UIKit::UIColor::clear());
    // The label's height is measured from its text in layoutSubviews(), so new text needs a new
    // layout.
    setNeedsLayout();
}

void WeekDayCell::layoutSubviews() {
    UIKit::UICollectionViewCell::layoutSubviews();
    ensureSubviews();
    const auto size = bounds().size;
    // A cell 50 wide and 60 high gets a circle of side 28 at x = 11, y = 31, which leaves 1 point
    // below it; half the side as corner radius makes the square round.
    const UIKit::CGFloat side = 0.56 * size.width;
    toggleCircle_->setFrame({(size.width - side) / 2, size.height - 1 - side, side, side});
    toggleCircle_->layer().cornerRadius = side / 2;
    // The height offered is practically unlimited, so the label answers with the height its text
    // needs; a quarter of the maximum can still be added to without overflowing.
    const auto fitted = weekDayLabel_->sizeThatFits({size.width, std::numeric_limits<UIKit::CGFloat>::max() / 4});
    weekDayLabel_->setFrame({0, 0, size.width, fitted.height});
}

DayPickerView::DayPickerView(UIKit::CGRect frame) { setFrame(frame); }

// Builds the collection on first use rather than in the constructor, because
// shared<DayPickerView>() needs the view to be owned by a shared pointer already.
const std::shared_ptr<UIKit::UICollectionView>& DayPickerView::weekDaysCollection() {
    if (!weekDaysCollection_) {
        auto layout = std::make_shared<UIKit::UICollectionViewFlowLayout>();
        layout->scrollDirection = UIKit::UICollectionViewScrollDirection::horizontal;
        // In a horizontal layout this is the gap between columns; any other value would push the
        // equal-width days past the view's edge.
        layout->minimumLineSpacing = 0;
        // A zero estimate turns self-sizing off in UIKit's flow layout, which leaves the size to
        // sizeForItemAt().
        layout->estimatedItemSize = {0, 0};
        weekDaysCollection_ = std::make_shared<UIKit::UICollectionView>(UIKit::CGRect(), layout);
        auto self = shared<DayPickerView>();
        weekDaysCollection_->dataSource = std::static_pointer_cast<UIKit::UICollectionViewDataSource>(self);
        weekDaysCollection_->setDelegate(std::static_pointer_cast<UIKit::UICollectionViewDelegate>(self));
        weekDaysCollection_->registerClass<WeekDayCell>(WeekDayCell::reuseIdentifier);
    }
    return weekDaysCollection_;
}

void DayPickerView::setup() { addSubview(weekDaysCollection()); }

void DayPickerView::style() {
    weekDaysCollection()->setBackgroundColor(UIKit::UIColor::clear());
    weekDaysCollection()->showsHorizontalScrollIndicator = false;
}

void DayPickerView::update(const std::optional<DayPickerVM>& oldModel) {
    if (!model()) return;
    if (oldModel && oldModel->selectedWeekDays == model()->selectedWeekDays) return;
    weekDaysCollection()->reloadData();
}

void DayPickerView::layoutSubviews() { weekDaysCollection()->setFrame(bounds()); }

long DayPickerView::numberOfItemsInSection(UIKit::UICollectionView&, long) {
    // Reporting no items without a model keeps the other callbacks from being asked for a day that
    // does not exist.
    return model() ? static_cast<long>(model()->selectableWeekDays.size()) : 0;
}

std::shared_ptr<UIKit::UICollectionViewCell> DayPickerView::cellForItemAt(UIKit::UICollectionView& view,
                                                                          const UIKit::IndexPath& path) {
    // The cast relies on the class registered under this identifier in weekDaysCollection();
    // changing one without the other ends in the fatal error below.
    auto cell = std::dynamic_pointer_cast<WeekDayCell>(view.dequeueReusableCell(WeekDayCell::reuseIdentifier, path));
    if (!cell)
        Runtime::fatalErrorWithLocation("Invalid reuse identifier");
    if (!model()) {
        cell->setModel(std::nullopt);
        return cell;
    }
    const int day = model()->selectableWeekDays[static_cast<std::size_t>(path.item)];
    cell->setModel(WeekDayCellVM{day, model()->selectedWeekDays.count(day) > 0});
    return cell;
}

std::optional<UIKit::CGSize> DayPickerView::sizeForItemAt(UIKit::UICollectionView& view,
                                                          UIKit::UICollectionViewLayout&, const UIKit::IndexPath&) {
    // Also guards the division below, which shares the width among the days: 350 points and 7 days
    // give 50 each.
    if (!model() || model()->selectableWeekDays.empty()) return UIKit::CGSize{0, 0};
    const auto frame = view.frame();
    return UIKit::CGSize{frame.size.width / static_cast<UIKit::CGFloat>(model()->selectableWeekDays.size()),
                         frame.size.height};
}

void DayPickerView::didSelectItemAt(UIKit::UICollectionView&, const UIKit::IndexPath& path) {
    if (!model() || !didChangeWeekDaySelection) return;
    // Hands out the day number, not the position: with days listed from Monday, a tap on item 0
    // reports 2.
    didChangeWeekDaySelection(model()->selectableWeekDays[static_cast<std::size_t>(path.item)]);
}

} // namespace Components
