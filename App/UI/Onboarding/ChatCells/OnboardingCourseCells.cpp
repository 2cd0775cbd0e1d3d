/*
 * Provides two onboarding chat cells for courses: a horizontal strip of cards to choose from, and
 * a scaled-down card showing the course chosen. The strip feeds its collection view from the
 * model's focuses and reports a tapped card or a request to read more by focus id. Read more has
 * no item of its own, so it acts on the card in the middle of the strip. Both cells also put
 * transition ids on their cards and take them off again, so that a card can be matched between
 * screens or chat states. They share one row height, from which the small card's scale is derived.
 */
#include "App/UI/Onboarding/ChatCells/OnboardingCourseCells.hpp"

#include "App/Shared/Components/DeviceTraits.hpp"
#include "Mornel/Sources/UIKit/TargetActionable.hpp"
#include "Platform/UIKit/Views/UIGestureRecognizer.hpp"

#include <algorithm>

namespace OnboardingCells {

CGFloat courseRowHeight() {
    // Decided on the first call and kept for the run. The strip's frame and the small card's scale
    // both use it, so they can't disagree.
    static const CGFloat height = Components::DeviceTraits::current().isPad ? 450 : 340;
    return height;
}

CGFloat selectedCourseCellHeight() {
    // The card sits at the cell's top, so the added inset becomes empty space below it, as wide as
    // the gap on its right.
    return OnboardingSelectedCourseCell::shownHeight + OnboardingSelectedCourseCell::rightInset;
}

// --- Course row -----------------------------------------------------------------

OnboardingPickCourseCell::OnboardingPickCourseCell(UIKit::CGRect frame)
    : OnboardingChatCell(frame), readMoreButton_(std::make_shared<UIKit::UIButton>()) {}

const std::shared_ptr<UIKit::UICollectionView>& OnboardingPickCourseCell::collectionView() {
    // Built on first use rather than in the constructor, because a shared pointer to this cell
    // can't be had while it is still being constructed. Later calls return the same view, so its
    // registration and delegates are set once.
    if (collectionView_) return collectionView_;
    collectionView_ = std::make_shared<UIKit::UICollectionView>(UIKit::CGRect(), std::make_shared<CoursePicker::CourseListLayout>());
    collectionView_->registerCell(CoursePicker::CoursePickerListCell::reuseIdentifier,
                                  [] { return CoursePicker::CoursePickerListCell::make(); });
    auto self = shared<OnboardingPickCourseCell>();
    collectionView_->dataSource = std::static_pointer_cast<UIKit::UICollectionViewDataSource>(self);
    collectionView_->setDelegate(std::static_pointer_cast<UIKit::UICollectionViewDelegate>(self));
    return collectionView_;
}

void OnboardingPickCourseCell::setup() {
    contentView()->addSubview(collectionView());
    contentView()->addSubview(readMoreButton_);
    // The cell owns the button, so a handler that held the cell strongly could keep both alive.
    std::weak_ptr<OnboardingPickCourseCell> weak = shared<OnboardingPickCourseCell>();
    Mornel::on<UIKit::UIButton>(readMoreButton_, UIKit::UIControl::Event::touchUpInside(), [weak](std::shared_ptr<UIKit::UIButton>) {
        if (auto cell = weak.lock()) cell->readMore();
    });
}

void OnboardingPickCourseCell::style() {
    collectionView()->decelerationRate = UIKit::UIScrollView::decelerationRateFast;
    collectionView()->setBackgroundColor(UIKit::UIColor::clear());
    collectionView()->showsHorizontalScrollIndicator = false;
    collectionView()->showsVerticalScrollIndicator = false;
    // Lets cards and their shadows draw beyond the strip's frame.
    collectionView()->setClipsToBounds(false);
    CoursePicker::styleReadMoreButton(*readMoreButton_);
}

void OnboardingPickCourseCell::update(const std::optional<OnboardingPickCourseCellVM>&) {
    readMoreButton_->setHidden(Components::DeviceTraits::current().isPad);
}

long OnboardingPickCourseCell::numberOfItemsInSection(UIKit::UICollectionView&, long) {
    return model() ? static_cast<long>(model()->focuses.size()) : 0;
}

std::shared_ptr<UIKit::UICollectionViewCell> OnboardingPickCourseCell::cellForItemAt(UIKit::UICollectionView& collection,
                                                                                   const UIKit::IndexPath& path) {
    auto cell = collection.dequeue<CoursePicker::CoursePickerListCell>(CoursePicker::CoursePickerListCell::reuseIdentifier, path);
    const auto& vm = model();
    // The lower bound matters because of the cast below: -1 as std::size_t would be a huge index.
    // A path out of range still returns a cell, just without a new model.
    if (vm && path.item >= 0 && path.item < static_cast<long>(vm->focuses.size()))
        cell->setModel(CoursePicker::CoursePickerCardVM{
            CoursePicker::CoursePickerCardVM::Course{vm->focuses[static_cast<std::size_t>(path.item)], 1}, vm->courseUiName});
    return cell;
}

void OnboardingPickCourseCell::didSelectItemAt(UIKit::UICollectionView& collection, const UIKit::IndexPath& path) {
    // Comes before the checks, so a card doesn't stay selected even if its path is turned down
    // below.
    collection.deselectItem(path, false);
    const auto& vm = model();
    if (!vm || path.item < 0 || path.item >= static_cast<long>(vm->focuses.size())) return;
    if (userDidSelectCourse) userDidSelectCourse(vm->focuses[static_cast<std::size_t>(path.item)].id);
}

void OnboardingPickCourseCell::scrollViewDidScroll(UIKit::UIScrollView& scrollView) {
    CoursePicker::updatePagingFade(scrollView, *readMoreButton_);
}

std::optional<long> OnboardingPickCourseCell::centeredItemIndex() {
    // A scroll view's bounds origin is its scroll offset, so this midpoint is in content
    // coordinates: offset 300 and width 400 give x = 500. The result is empty when no card lies
    // there, for example in a gap between two.
    const auto visible = collectionView()->bounds();
    auto path = collectionView()->indexPathForItem({visible.midX(), visible.midY()});
    if (!path) return std::nullopt;
    return path->item;
}

void OnboardingPickCourseCell::readMore() {
    const auto& vm = model();
    auto index = centeredItemIndex();
    // The index comes from what the strip has laid out, not from the model, so it is checked
    // against the current focuses before use.
    if (!vm || !index || *index < 0 || *index >= static_cast<long>(vm->focuses.size())) return;
    if (userDidTapOnReadMore) userDidTapOnReadMore(vm->focuses[static_cast<std::size_t>(*index)].id);
}

void OnboardingPickCourseCell::layoutSubviews() {
    OnboardingChatCell::layoutSubviews();
    const auto size = bounds().size;
    const CGFloat H = courseRowHeight();
    // The max covers a cell narrower than 80, such as one not yet sized: width 60 proposes 0
    // instead of -20.
    const auto fitting = readMoreButton_->sizeThatFits({std::max<CGFloat>(0, size.width - 80), readMoreHeight});
    const CGFloat buttonWidth = fitting.width + 40;
    readMoreButton_->setFrame({(size.width - buttonWidth) / 2, size.height - readMoreHeight, buttonWidth, readMoreHeight});
    collectionView()->setFrame({0, rowTop, size.width, H});
    auto layout = std::dynamic_pointer_cast<CoursePicker::CourseListLayout>(collectionView()->collectionViewLayout());
    // Must follow setFrame(), since it reads the bounds that the new frame produces; run earlier,
    // it would size the cards for the previous width.
    if (layout) layout->updateForCollectionSize(collectionView()->bounds().size);
}

void OnboardingPickCourseCell::setupTransitionIdentifiers(int index) {
    const auto& vm = model();
    if (!vm || !vm->selectedFocus) return;
    // The chosen focus is known by id and the strip by position, so the distance from begin()
    // becomes the item number: a match on the third focus gives item 2. An id that is not in the
    // list leaves everything unmarked.
    auto found = std::find_if(vm->focuses.begin(), vm->focuses.end(),
                              [&](const CoursePicker::FocusResource& focus) { return focus.id == *vm->selectedFocus; });
    if (found == vm->focuses.end()) return;
    // The strip may have no cell for that item, for instance when it is scrolled out of view; then
    // nothing is marked.
    if (auto cell = collectionView()->cellForItem({0, static_cast<long>(found - vm->focuses.begin())}))
        markWithFade(*cell, containerTransitionId(index));
}

void OnboardingPickCourseCell::clearTransitionIdentifiers() {
    clearMarksAndParameters(*this);
    // The detail's mark too, so that no id of an earlier change is left over.
    clearMarks(*readMoreButton_);
    for (const auto& cell : collectionView()->visibleCells()) {
        clearMarks(*cell);
        // The card and its background image are views inside the cell and can carry ids of their
        // own, so clearing the cell alone is not enough.
        if (auto card = std::dynamic_pointer_cast<CoursePicker::CoursePickerListCell>(cell)) {
            Prestal::clear(*card->card());
            Prestal::clear(*card->card()->backgroundImageView());
        }
    }
}

void OnboardingPickCourseCell::setupCardDetailTransition() {
    auto index = centeredItemIndex();
    if (!index) return;
    auto cell = std::dynamic_pointer_cast<CoursePicker::CoursePickerListCell>(collectionView()->cellForItem({0, *index}));
    // Checked before the button is marked, so either the button and the card take part together or
    // neither does.
    if (!cell) return;
    markWithFade(*readMoreButton_, "prestal.read_more_button");
    cell->card()->setupCardDetailTransition();
}

void OnboardingPickCourseCell::prepareReturnFromCardDetail() {
    readMoreButton_->setHidden(false);
    // The middle card is looked up afresh, so it is the one centred at the time of return that is
    // shown and marked.
    if (auto index = centeredItemIndex())
        if (auto cell = collectionView()->cellForItem({0, *index})) cell->setHidden(false);
    setupCardDetailTransition();
}

// --- Chosen card ------------------------------------------------------------------

OnboardingSelectedCourseCell::OnboardingSelectedCourseCell(UIKit::CGRect frame)
    : OnboardingChatCell(frame), selectedCourse_(CoursePicker::CoursePickerListCell::make()) {}

void OnboardingSelectedCourseCell::setup() {
    contentView()->addSubview(selectedCourse_);
    // Touches pass through the card to this cell, whose own tap action handles them.
    selectedCourse_->setUserInteractionEnabled(false);
    std::weak_ptr<OnboardingSelectedCourseCell> weak = shared<OnboardingSelectedCourseCell>();
    addTapAction(*this, [weak] {
        if (auto cell = weak.lock()) cell->didTapCell();
    });
    setClipsToBounds(false);
}

void OnboardingSelectedCourseCell::style() {
    // Must use the same ratio as layoutSubviews(), which places the card on the assumption that
    // this transform is set. If shownHeight were 170 and the row 340, the scale would be 0.5.
    const CGFloat s = shownHeight / courseRowHeight();
    selectedCourse_->setTransform(UIKit::CGAffineTransform::scale(s, s));
}

void OnboardingSelectedCourseCell::didTapCell() {
    if (userDidTapCell) userDidTapCell();
}

void OnboardingSelectedCourseCell::update(const std::optional<OnboardingSelectedCourseCellVM>&) {
    // An absent model is passed on as nullopt, so the card doesn't keep showing the previous
    // course.
    selectedCourse_->setModel(model() ? model()->courseModel : std::nullopt);
}

void OnboardingSelectedCourseCell::layoutSubviews() {
    OnboardingChatCell::layoutSubviews();
    const CGFloat H = courseRowHeight();
    const CGFloat W = H * CoursePicker::cardProportion;
    const CGFloat s = shownHeight / H;
    // Scaling works around the centre, so each edge moves inwards by this share of the card's
    // size; at s = 0.5 that is a quarter.
    const CGFloat d = (1 - s) / 2;
    // The unscaled frame, so that the scaled card's right edge is 26 from ours
    // and its top on our top.
    const CGFloat right = bounds().size.width - (rightInset - d * W);
    // Sets bounds and centre instead of the frame, because UIKit leaves the frame undefined for a
    // view with a transform other than identity.
    selectedCourse_->setBounds({0, 0, W, H});
    // With H = 340 and s = 0.5, the centre is at y = -85 + 170 = 85. The scaled card is 170 high,
    // so its top comes to 85 - 85 = 0.
    selectedCourse_->setCenter({right - W / 2, -d * H + H / 2});
}

void OnboardingSelectedCourseCell::setupTransitionIdentifiers(int index) {
    // Uses the same id function as the strip's chosen card, so an equal index gives both cards the
    // same id and lets them be paired.
    markWithFade(*selectedCourse_, containerTransitionId(index));
}

void OnboardingSelectedCourseCell::clearTransitionIdentifiers() {
    clearMarksAndParameters(*this);
    clearMarks(*selectedCourse_);
}

} // namespace OnboardingCells
