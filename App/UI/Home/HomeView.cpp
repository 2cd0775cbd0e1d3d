/*
 * Shows the home list as a collection view whose rows come from one fixed table of sections. setup
 * registers a cell for each kind, the data source methods size and fill the cells from the current
 * model, and update refreshes just the parts that differ from the previous model. Taps come back
 * through closures on the cells, which pass them on to the closures the view's owner has set. The
 * list stays transparent until the model's showUI is true, and then its cells slide in one after
 * another.
 */
#include "App/UI/Home/HomeView.hpp"

#include "App/Shared/Components/DeviceTraits.hpp"
#include "App/Shared/Components/StyleUtilities.hpp"
#include "App/UI/Home/Subviews/CourseCard.hpp"
#include "App/UI/Home/Subviews/MessageCell.hpp"
#include "App/UI/Home/Subviews/MoreClassesCell.hpp"
#include "App/UI/Shared/WaveHeader/WaveCollectionViewLayout.hpp"
#include "App/UI/Shared/WaveHeader/WaveHeader.hpp"
#include "Platform/Prestal/Prestal.hpp"
#include "Platform/Runtime/FatalError.hpp"
#include "Platform/Runtime/FatalErrorWithLocation.hpp"

#include <algorithm>

namespace {
constexpr const char* sourceFile = "App/UI/Home/HomeView";
} // namespace

// Each inner list is one section, in display order. The index paths written out in update, {0, 0},
// {1, 0} and {2, 0}, stand for message, course and moreClasses here, so moving a row means
// changing them too.
const std::vector<std::vector<HomeCellType>>& HomeView::sections() {
    static const std::vector<std::vector<HomeCellType>> table{
        {HomeCellType::message}, {HomeCellType::course, HomeCellType::separator}, {HomeCellType::moreClasses},
        {HomeCellType::feedback}};
    return table;
}

void HomeView::setup() {
    auto layout = std::make_shared<WaveCollectionViewLayout>();
    // Rows sit flush against each other, so vertical gaps have to come from the heights itemSize
    // returns.
    layout->minimumLineSpacing = 0;
    collectionView_ = std::make_shared<UIKit::UICollectionView>(UIKit::CGRect(), layout);
    auto self = shared<HomeView>();
    collectionView_->dataSource = self;
    collectionView_->setDelegate(self);
    // The identifiers registered here are the texts cellForItemAt dequeues with, so a kind added
    // to the table also needs a registration.
    collectionView_->registerCell(std::string(toString(HomeCellType::message)), [] { return MessageCell::make(); });
    collectionView_->registerCell(std::string(toString(HomeCellType::course)), [] { return YourCourseCell::make(); });
    collectionView_->registerCell(std::string(toString(HomeCellType::moreClasses)), [] { return MoreClassesCell::make(); });
    collectionView_->registerCell(std::string(toString(HomeCellType::separator)), [] { return SeparatorCell::make(); });
    collectionView_->registerCell(std::string(toString(HomeCellType::feedback)), [] { return FeedbackCell::make(); });
    collectionView_->registerSupplementaryView(UIKit::UICollectionElementKindSectionHeader, WaveHeader::reuseIdentifier,
                                               [] { return WaveHeader::make(); });
    collectionView_->setAccessibilityIdentifier("home.list");
    addSubview(collectionView_);
}

void HomeView::style() {
    setBackgroundColor(Components::styleColor("FDFDFD"));
    collectionView_->setBackgroundColor(Components::styleColor("FDFDFD"));
    collectionView_->showsVerticalScrollIndicator = false;
    // Keeps the system from adding safe area insets of its own; layoutSubviews hands the top inset
    // to the wave layout instead.
    collectionView_->contentInsetAdjustmentBehavior = UIKit::UIScrollViewContentInsetAdjustmentBehavior::never;
}

void HomeView::layoutSubviews() {
    collectionView_->setFrame(bounds());
    // The top inset is passed on at every layout pass, so the header follows when the safe area
    // changes.
    if (auto wave = std::dynamic_pointer_cast<WaveCollectionViewLayout>(collectionView_->collectionViewLayout()))
        wave->updateStatusBarHeight(safeAreaInsets().top);
}

void HomeView::scrollToTop(bool animated) { collectionView_->setContentOffset({0, 0}, animated); }

// Without an old model every part counts as changed. Without a current one the list keeps what it
// shows.
void HomeView::update(const std::optional<HomeVM>& oldModel) {
    const auto& current = model();
    if (!current) return;
    // A first model with showUI false leaves the list transparent; when a later one turns it true,
    // animateCellsIn restores the list's alpha and fades the cells in individually.
    if (!oldModel || oldModel->showUI != current->showUI) {
        collectionView_->setAlpha(0);
        if (current->showUI) animateCellsIn();
    }
    if (!oldModel || oldModel->messageCellVM != current->messageCellVM) {
        // True only when a text was shown and now there is none. That reload may animate, so a
        // dismissed message is seen to leave; a first text or a change from one text to another is
        // swapped in without animation.
        const bool wentAway = oldModel && oldModel->messageCellVM && oldModel->messageCellVM->message &&
                              !(current->messageCellVM && current->messageCellVM->message);
        if (wentAway)
            collectionView_->reloadItems({{0, 0}});
        else
            UIKit::UIView::performWithoutAnimation([this] { collectionView_->reloadItems({{0, 0}}); });
    }
    if (!oldModel || oldModel->yourCourseCellVM != current->yourCourseCellVM) {
        // The cell on screen is updated in place instead of being reloaded, so it stays the same
        // cell. If it is off screen there is nothing to do, as cellForItemAt gives it the current
        // model when it is next needed.
        if (auto cell = std::dynamic_pointer_cast<YourCourseCell>(collectionView_->cellForItem({1, 0})))
            cell->setModel(current->yourCourseCellVM);
        // The card's height depends on whether the course is finished, so the sizes must be asked
        // for again.
        collectionView_->collectionViewLayout()->invalidateLayout();
    }
    if (!oldModel || oldModel->moreClassesCellVM != current->moreClassesCellVM) collectionView_->reloadItems({{2, 0}});
}

void HomeView::animateCellsIn() {
    collectionView_->setAlpha(1);
    auto paths = collectionView_->indexPathsForVisibleItems();
    // The visible paths come in no promised order; sorting them makes the cells enter from top to
    // bottom.
    std::sort(paths.begin(), paths.end());
    std::size_t i = 0;
    for (const auto& path : paths) {
        auto cell = collectionView_->cellForItem(path);
        // A path without a cell is skipped without advancing i, which leaves no gap in the timing.
        if (!cell) continue;
        cell->setAlpha(0);
        // Each cell starts transparent and 30 points below its place, then moves up into it.
        cell->setTransform(UIKit::CGAffineTransform::translation(0, 30));
        std::weak_ptr<UIKit::UICollectionViewCell> weak = cell;
        // Each cell starts 0.05 s after the one before: the first at 0.2 s, the fifth at 0.4 s, so
        // five cells are done at 0.7 s. The weak pointer lets a cell go away before its turn.
        UIKit::UIView::animate(0.3, 0.2 + 0.05 * static_cast<double>(i), UIKit::UIViewAnimationOptions::curveEaseInOut(),
                               [weak] {
                                   if (auto shown = weak.lock()) {
                                       shown->setAlpha(1);
                                       shown->setTransform(UIKit::CGAffineTransform::identity());
                                   }
                               });
        ++i;
    }
}

long HomeView::numberOfSections(UIKit::UICollectionView&) { return static_cast<long>(sections().size()); }

long HomeView::numberOfItemsInSection(UIKit::UICollectionView&, long section) {
    if (section < 0 || section >= static_cast<long>(sections().size()))
        Runtime::fatalErrorWithLocation("Cannot have more than " + std::to_string(sections().size()) + " sections in Home collection",
                            sourceFile, 176);
    return static_cast<long>(sections()[static_cast<std::size_t>(section)].size());
}

UIKit::CGSize HomeView::itemSize(const UIKit::IndexPath& path) const {
    if (path.section < 0 || path.section >= static_cast<long>(sections().size()))
        Runtime::fatalErrorWithLocation("Cannot have more than " + std::to_string(sections().size()) + " sections in Home collection",
                            sourceFile, 176);
    const auto& current = model();
    if (!current) return {0, 0};
    // On iPad the rows take 80.7% of the width, so a 1000 point wide view gives 807 point rows.
    const UIKit::CGFloat width = bounds().width() * (Components::DeviceTraits::current().isPad ? 0.807 : 1);
    switch (sections()[static_cast<std::size_t>(path.section)][static_cast<std::size_t>(path.item)]) {
    // The only height that is measured: it depends on the message and on the width it has to fit
    // in. The others are fixed.
    case HomeCellType::message: return {width, MessageCell::height(current->messageCellVM, width)};
    // A finished course gets a card 64 points taller.
    case HomeCellType::course: return {width, current->yourCourseCellVM.isFinished() ? 382.0 : 318.0};
    case HomeCellType::moreClasses: return {width, 356};
    case HomeCellType::separator: return {width, 42};
    case HomeCellType::feedback: return {width, 91};
    }
    return {0, 0};
}

std::optional<UIKit::CGSize> HomeView::sizeForItemAt(UIKit::UICollectionView&, UIKit::UICollectionViewLayout&,
                                                     const UIKit::IndexPath& path) {
    return itemSize(path);
}

std::optional<UIKit::CGSize> HomeView::referenceSizeForHeaderInSection(UIKit::UICollectionView&,
                                                                       UIKit::UICollectionViewLayout& layout, long section) {
    auto wave = dynamic_cast<WaveCollectionViewLayout*>(&layout);
    // Only the first section has a header. Its height comes from the wave layout, while its width
    // is the full view's, even where the rows are narrower.
    if (section != 0 || !wave) return UIKit::CGSize{0, 0};
    return UIKit::CGSize{bounds().width(), wave->headerReferenceSize.height};
}

std::shared_ptr<UIKit::UICollectionReusableView> HomeView::viewForSupplementaryElementOfKind(
    UIKit::UICollectionView& collection, const std::string& kind, const UIKit::IndexPath& path) {
    if (kind != UIKit::UICollectionElementKindSectionHeader) Runtime::fatalErrorWithLocation("Cannot manage this kind", sourceFile, 307);
    auto header = std::dynamic_pointer_cast<WaveHeader>(
        collection.dequeueReusableSupplementaryView(kind, WaveHeader::reuseIdentifier, path));
    header->setModel(WaveHeaderModel::home());
    return header;
}

std::shared_ptr<UIKit::UICollectionViewCell> HomeView::cellForItemAt(UIKit::UICollectionView& collection,
                                                                     const UIKit::IndexPath& path) {
    const auto kind = sections().at(static_cast<std::size_t>(path.section)).at(static_cast<std::size_t>(path.item));
    const auto& current = model();
    // The data source has to return some cell, so without a model an unfilled one is handed out;
    // itemSize gives it no room.
    if (!current) return collection.dequeueReusableCell(std::string(toString(HomeCellType::moreClasses)), path);
    auto cell = collection.dequeueReusableCell(std::string(toString(kind)), path);
    std::weak_ptr<HomeView> weak = shared<HomeView>();
    // Takes a pointer to the closure member, not the closure itself, so the member is read at the
    // tap: one set or replaced after the cell was made still counts, and an empty one is ignored.
    // The weak view avoids a cycle, since the view owns the list and its cells.
    auto forward = [weak](std::function<void()> HomeView::*closure) {
        return [weak, closure] {
            if (auto self = weak.lock(); self && (*self).*closure) ((*self).*closure)();
        };
    };
    switch (kind) {
    case HomeCellType::message: {
        auto message = std::dynamic_pointer_cast<MessageCell>(cell);
        // Cells are reused, so the closures are assigned again each time one is handed out,
        // replacing the earlier ones.
        message->didInteractToDismiss = forward(&HomeView::didDismissMessage);
        message->textBubble()->didTapActionButton = [weak] {
            auto self = weak.lock();
            if (!self || !self->model() || !self->model()->messageCellVM) return;
            // The action is read from the model at the tap, not captured with the cell, so it
            // matches the message the model holds by then.
            const auto action = self->model()->messageCellVM->buttonAction;
            if (action && self->didTapMessageAction) self->didTapMessageAction(*action);
        };
        message->setModel(current->messageCellVM);
        break;
    }
    case HomeCellType::course: {
        auto course = std::dynamic_pointer_cast<YourCourseCell>(cell);
        // The id and the fade are set on the inner card, not on the whole cell; the change and
        // settings taps below belong to the cell.
        Prestal::setId(*course->courseCard(), "prestal.your_course");
        Prestal::setModifiers(*course->courseCard(), {Prestal::Fade{}});
        course->courseCard()->didSelectClass = forward(&HomeView::didSelectClass);
        course->didTapChangeCourse = forward(&HomeView::didTapChangeCourse);
        course->didTapCourseSettings = forward(&HomeView::didTapCourseSettings);
        course->setModel(current->yourCourseCellVM);
        break;
    }
    case HomeCellType::moreClasses: {
        auto row = std::dynamic_pointer_cast<MoreClassesCell>(cell);
        row->didSelectDailyClass = forward(&HomeView::didSelectDailyClass);
        row->didSelectFreeClass = forward(&HomeView::didSelectFreeClass);
        row->setModel(current->moreClassesCellVM);
        break;
    }
    // Has neither data nor taps, so it is returned as dequeued.
    case HomeCellType::separator:
        break;
    case HomeCellType::feedback:
        // This row takes no model, just its tap.
        std::dynamic_pointer_cast<FeedbackCell>(cell)->didTapFeedback = forward(&HomeView::didTapFeedback);
        break;
    }
    return cell;
}
