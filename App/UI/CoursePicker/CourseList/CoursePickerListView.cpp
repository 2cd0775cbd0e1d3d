/*
 * Draws the course picker's sheet and serves its cards to the collection. The model drives it: the
 * update sets the title and passes visibility on, the layout places the sheet on or below the
 * screen by the same flag, and the data source methods read the courses straight from the model.
 * An item's number in the collection is therefore its index in the model's courses, and that
 * number is what the tap callbacks hand out.
 */
#include "App/UI/CoursePicker/CourseList/CoursePickerListView.hpp"

#include "App/Resources/Localizable.hpp"
#include "App/Shared/Components/DeviceTraits.hpp"
#include "App/Shared/Components/ImageAssets.hpp"
#include "App/Shared/Components/StyleUtilities.hpp"
#include "App/Shared/Components/ViewHelpers.hpp"
#include "Platform/AttributedText/AttributedText.hpp"

#include <algorithm>

namespace CoursePicker {

void CoursePickerListView::setup() {
    setupBlur();
    // The order of adding is the order of stacking, so the close button, added last, lies above
    // the title and the cards.
    contentContainer()->addSubview(titleLabel_);
    contentContainer()->addSubview(coursesCollectionView_);
    contentContainer()->addSubview(readMoreButton_);
    contentContainer()->addSubview(closeButton_);
    // Has to be registered before the first cell is asked for, because cellForItemAt dequeues by
    // this same identifier.
    coursesCollectionView_->registerCell(CoursePickerListCell::reuseIdentifier, [] { return CoursePickerListCell::make(); });
    auto self = shared<CoursePickerListView>();
    coursesCollectionView_->dataSource = self;
    coursesCollectionView_->setDelegate(self);
    // The button belongs to this view and keeps the closure below, so a strong capture would keep
    // the view alive through its own child.
    std::weak_ptr<CoursePickerListView> weak = self;
    Components::forwardTouchUpInside(closeButton_, self, &CoursePickerListView::didTapCloseButton);
    Mornel::on<UIKit::UIButton>(readMoreButton_, UIKit::UIControl::Event::touchUpInside(),
                                [weak](std::shared_ptr<UIKit::UIButton>) {
                                    auto view = weak.lock();
                                    if (!view) return;
                                    // Asked at the moment of the tap, since scrolling changes the
                                    // centred card. With no card at the centre the tap does
                                    // nothing.
                                    const auto index = view->currentIndex();
                                    if (index && view->userDidTapOnReadMore) view->userDidTapOnReadMore(*index);
                                });
    closeButton_->setAccessibilityIdentifier("coursePicker.close");
    readMoreButton_->setAccessibilityIdentifier("coursePicker.readMore");
    coursesCollectionView_->setAccessibilityIdentifier("coursePicker.cards");
}

void CoursePickerListView::style() {
    styleBlur();
    coursesCollectionView_->decelerationRate = UIKit::UIScrollView::decelerationRateFast;
    coursesCollectionView_->setBackgroundColor(UIKit::UIColor::clear());
    coursesCollectionView_->showsHorizontalScrollIndicator = false;
    coursesCollectionView_->showsVerticalScrollIndicator = false;
    // Lets cards draw beyond the collection's frame, which covers just a part of the sheet.
    coursesCollectionView_->setClipsToBounds(false);
    styleReadMoreButton(*readMoreButton_);
    closeButton_->setImage(imageForAsset(Assets::closeAccent), UIKit::UIControlState::normal());
}

void CoursePickerListView::update(const std::optional<CoursePickerListVM>& oldModel) {
    const auto& vm = model();
    if (!vm) return;
    // The title is built for the first model and again when the wording changes; other updates
    // leave the label alone.
    if (!oldModel || oldModel->courseUiName != vm->courseUiName) {
        AttributedText::Style style;
        style.font = Components::muliLight(30);
        style.color = Components::styleColor("5E5876");
        style.alignment = UIKit::NSTextAlignment::left;
        style.tracking = 0;
        style.lineBreakMode = UIKit::NSLineBreakMode::byTruncatingTail;
        const bool challenge = vm->courseUiName == Backend::Settings::CourseUIName::challenge;
        titleLabel_->setAttributedText(style.apply(challenge
                                                       ? Localizable::CoursePicker::titleChallenges()
                                                       : Localizable::CoursePicker::titleCourses()));
        titleLabel_->setNumberOfLines(0);
        // With no limit on lines, the text may still shrink to a tenth of its size, from 30 to 3
        // points, before it is cut off.
        titleLabel_->setAdjustsFontSizeToFitWidth(true);
        titleLabel_->setMinimumScaleFactor(0.1);
        titleLabel_->setLineBreakMode(UIKit::NSLineBreakMode::byTruncatingTail);
        // The title's height decides where the cards begin, so a new title needs a new layout.
        setNeedsLayout();
    }
    readMoreButton_->setHidden(Components::DeviceTraits::current().isPad);
    transitionVisibility(oldModel);
}

// The last 20 points make up for the part of the sheet that layoutSubviews puts below the screen's
// edge. A phone with a bottom inset of 34 gets 499 + 34 + 20 = 553, of which 533 can be seen.
CGFloat CoursePickerListView::sheetHeight() const {
    return (Components::DeviceTraits::current().isPad ? 599 : 499) + safeAreaInsets().bottom + 20;
}

void CoursePickerListView::layoutSubviews() {
    UIView::layoutSubviews();
    const auto size = bounds().size;
    const CGFloat H = sheetHeight();
    const CGFloat bottomInset = safeAreaInsets().bottom;
    // Without a model the sheet counts as hidden.
    const bool visible = model() && model()->shouldUIBeVisible;
    blurBackground()->setFrame(bounds());
    blurBackgroundOverlay()->setFrame(bounds());

    // On a screen 812 high with an inset of 34 the full 553 fits. On one 480 high without an
    // inset, 519 is cut to 450, which leaves 50 points free above the shown sheet.
    const CGFloat containerHeight = std::max<CGFloat>(0, std::min(H, size.height - 30));
    // Hidden, the sheet ends at twice the screen's height. Being at least 30 shorter than the
    // screen, it then lies wholly below it: at 812 high and 553 tall its top is at 1071.
    const CGFloat containerBottom = visible ? size.height + 20 : 2 * size.height;
    contentContainer()->setFrame({0, containerBottom - containerHeight, size.width, containerHeight});
    const CGFloat W = size.width;

    const auto close = closeButton_->intrinsicContentSize();
    closeButton_->setFrame({W - 19 - close.width, 19, close.width, close.height});
    const CGFloat titleLeft = 0.069 * W;
    // The title ends 20 points before the close button, so the button has to be placed first. At
    // width 375 and a button 30 wide, the button starts at 326 and the title gets 326 - 20 -
    // 25.875 = 280.125.
    const CGFloat titleWidth = std::max<CGFloat>(0, closeButton_->frame().origin.x - 20 - titleLeft);
    auto title = titleLabel_->sizeThatFits({titleWidth, containerHeight});
    title.width = std::min(title.width, titleWidth);
    // Centres the title on the close button's middle: with a button 30 high the middle is at 34,
    // so a title 40 high starts at 14.
    titleLabel_->setFrame({titleLeft, 19 + close.height / 2 - title.height / 2, title.width, title.height});

    // Measured with 80 points less than the width and then padded by 40, so a label that fills its
    // limit still keeps 20 points free on either side.
    const auto readMore = readMoreButton_->sizeThatFits({std::max<CGFloat>(0, size.width - 80), 35});
    const CGFloat readMoreWidth = readMore.width + 40;
    // Placed from the bottom up. The 20 cancels the part of the sheet below the screen, so with H
    // at 553 and an inset of 34 the shown button ends about 50.6 points above the screen's edge.
    readMoreButton_->setFrame({(W - readMoreWidth) / 2, containerHeight - (0.03 * H + bottomInset + 20) - 35,
                               readMoreWidth, 35});

    const auto titleFrame = titleLabel_->frame();
    coursesCollectionView_->setFrame({0, titleFrame.origin.y + titleFrame.size.height + 0.05 * containerHeight, W,
                                      (containerHeight - bottomInset) * 64 / 100});
    // Comes last because it reads the size of the frame just set.
    updateCollectionLayout();
}

void CoursePickerListView::updateCollectionLayout() {
    if (auto layout = std::dynamic_pointer_cast<CourseListLayout>(coursesCollectionView_->collectionViewLayout()))
        layout->updateForCollectionSize(coursesCollectionView_->frame().size);
}

// The bounds' origin is the scroll offset, so the point is in content coordinates: at offset 300
// and width 375 it lies at x 487.5. None when that point falls between cards or the list is empty.
std::optional<long> CoursePickerListView::currentIndex() const {
    const auto bounds = coursesCollectionView_->bounds();
    const auto path = coursesCollectionView_->indexPathForItem(
        {bounds.origin.x + bounds.size.width / 2, bounds.origin.y + bounds.size.height / 2});
    if (!path) return std::nullopt;
    return path->item;
}

CGFloat CoursePickerListView::readMoreBottomInset() const {
    const auto superview = readMoreButton_->superview();
    if (!superview) return 40;
    // A null target converts to window coordinates. The view's own frame is in its superview's, so
    // the difference is right as long as that superview starts at the window's origin.
    const auto inWindow = superview->convert(readMoreButton_->frame(), nullptr);
    return frame().origin.y + frame().size.height - (inWindow.origin.y + inWindow.size.height);
}

long CoursePickerListView::numberOfItemsInSection(UIKit::UICollectionView&, long) {
    return model() ? static_cast<long>(model()->courses.size()) : 0;
}

std::shared_ptr<UIKit::UICollectionViewCell> CoursePickerListView::cellForItemAt(UIKit::UICollectionView& collection,
                                                                                 const UIKit::IndexPath& path) {
    auto cell = collection.dequeue<CoursePickerListCell>(CoursePickerListCell::reuseIdentifier, path);
    const auto& vm = model();
    // A reused cell still has its former card, so an item outside the model gets an explicit empty
    // model instead of being left as it was.
    if (vm && path.item >= 0 && path.item < static_cast<long>(vm->courses.size()))
        cell->setModel(CoursePickerCardVM{vm->courses[static_cast<std::size_t>(path.item)], vm->courseUiName});
    else
        cell->setModel(std::nullopt);
    return cell;
}

void CoursePickerListView::didSelectItemAt(UIKit::UICollectionView& collection, const UIKit::IndexPath& path) {
    // Clears the selection at once, so that no card is still selected when the user comes back
    // from its detail.
    collection.deselectItem(path, false);
    if (userDidTapOnCourse) userDidTapOnCourse(path.item);
}

void CoursePickerListView::scrollViewDidScroll(UIKit::UIScrollView& scrollView) {
    updatePagingFade(scrollView, *readMoreButton_);
}

} // namespace CoursePicker
