/*
 * Keeps the class details header pinned to the top of the list and resizes it as the list scrolls.
 * On each layout pass the collection layout copies the header's attributes, stores the content
 * offset in them and replaces their frame. The header receives them in apply, turns the offset
 * into a transition percentage and hands that to the banner together with its own model. The
 * percentage and the model arrive separately and in either order, so both paths end in update,
 * which waits until a model exists.
 */
#include "App/UI/ClassDetails/ClassDetails/ClassDetailsHeader.hpp"

#include "App/Resources/Localizable.hpp"
#include "App/Shared/Components/StyleUtilities.hpp"
#include "App/UI/Shared/ChatCells/ChatStyles.hpp"
#include "Mornel/Sources/UIKit/TargetActionable.hpp"
#include "Platform/Prestal/Prestal.hpp"
#include "Platform/Runtime/FatalError.hpp"
#include "Platform/UIKit/Lists/UICollectionView.hpp"

#include <algorithm>
#include <cmath>

using UIKit::CGFloat;

// Copies as the derived type, so deltaY and minimumHeaderHeight survive. The static cast in
// layoutAttributesForElements relies on this override.
std::shared_ptr<UIKit::UICollectionViewLayoutAttributes> ClassDetailsLayoutAttributes::copy() const {
    return std::make_shared<ClassDetailsLayoutAttributes>(*this);
}

// Attributes of another type are never equal to these. The two added fields are compared as well
// as the inherited ones, since a difference in them alone must count as a change.
bool ClassDetailsLayoutAttributes::isEqual(const UIKit::UICollectionViewLayoutAttributes& other) const {
    const auto* same = dynamic_cast<const ClassDetailsLayoutAttributes*>(&other);
    return same && same->deltaY == deltaY && same->minimumHeaderHeight == minimumHeaderHeight &&
           UICollectionViewLayoutAttributes::isEqual(other);
}

ClassDetailsCollectionLayout::ClassDetailsCollectionLayout() {
    scrollDirection = UIKit::UICollectionViewScrollDirection::vertical;
    // statusBarHeight is still 0 here, so the initial height is 240. Whoever sets the inset later
    // has to set this size again. The width of 1 is a placeholder, as a vertical flow layout uses
    // only the height of a header's reference size.
    headerReferenceSize = {1, statusBarHeight + restHeightOffset};
}

// With a status bar of 44 the rest height is 284 and the minimum 194. Offset 50 gives y 50 and
// height 234, so the bottom edge stays at 284, where the content begins. From offset 90 on, the
// height stays at 194 and the header covers content. A pull to -50 gives y -50 and height 284 + 50
// / 2.5 = 304.
UIKit::CGRect ClassDetailsCollectionLayout::headerFrame(UIKit::CGRect flowFrame, CGFloat offset, CGFloat statusBarHeight) {
    const CGFloat H = statusBarHeight + restHeightOffset;
    const CGFloat Hmin = statusBarHeight + minimumHeightOffset;
    const CGFloat pull = std::fabs(offset);
    UIKit::CGRect frame = flowFrame;
    if (offset < 0) {
        frame.origin.y = flowFrame.origin.y - pull;
        frame.size.height = std::max<CGFloat>(0, H + pull / pullDivisor);
    } else {
        frame.origin.y = flowFrame.origin.y + offset;
        frame.size.height = std::max(Hmin, H - pull);
    }
    return frame;
}

std::vector<std::shared_ptr<UIKit::UICollectionViewLayoutAttributes>>
ClassDetailsCollectionLayout::layoutAttributesForElements(UIKit::CGRect rect) const {
    auto attributes = UICollectionViewFlowLayout::layoutAttributesForElements(rect);
    auto* collection = collectionView();
    if (attributes.empty() || !collection) return {};
    const std::string kind = UIKit::UICollectionElementKindSectionHeader;
    const auto isHeader = [&](const auto& a) { return a->representedElementKind == kind; };
    // The flow layout leaves the header out once its original position is outside the rect. It is
    // requested explicitly, because the pinned header must stay visible at any scroll position.
    if (std::none_of(attributes.begin(), attributes.end(), isHeader))
        if (auto header = layoutAttributesForSupplementaryView(kind, {0, 0})) attributes.push_back(header);
    // The casts below need the derived type, so if a single element lacks it, the attributes go
    // back without pinning.
    for (const auto& element : attributes)
        if (!dynamic_cast<const ClassDetailsLayoutAttributes*>(element.get())) return attributes;
    const CGFloat offset = collection->contentOffset().y;
    for (auto& element : attributes) {
        if (!isHeader(element)) continue;
        // Works on a copy, so the attributes handed out by the flow layout keep their original
        // frame and headerFrame does not add the offset to an already moved one.
        auto copy = std::static_pointer_cast<ClassDetailsLayoutAttributes>(element->copy());
        copy->deltaY = offset;
        copy->minimumHeaderHeight = statusBarHeight + minimumHeightOffset;
        copy->frame = headerFrame(element->frame, offset, statusBarHeight);
        // Lifts the header above the cells that scroll beneath it.
        copy->zIndex = 1024;
        element = copy;
    }
    return attributes;
}

ClassDetailsHeader::ClassDetailsHeader()
    : topBanner_(std::make_shared<ClassDetailsTopBanner>()), startClassButton_(std::make_shared<SardelElements::TextButton>()) {}

// The header must already be owned by a shared pointer before the tap handler can hold a weak one,
// which is why this wiring is here and not in the constructor. The button belongs to the header,
// so a strong capture would form a cycle and keep both alive.
std::shared_ptr<ClassDetailsHeader> ClassDetailsHeader::make() {
    auto header = std::make_shared<ClassDetailsHeader>();
    header->topBanner_->setup();
    header->topBanner_->style();
    header->addSubview(header->topBanner_);
    header->addSubview(header->startClassButton_);
    std::weak_ptr<ClassDetailsHeader> weak = header;
    Mornel::on<SardelElements::TextButton>(header->startClassButton_, UIKit::UIControl::Event::touchUpInside(), [weak](auto) {
        if (auto self = weak.lock(); self && self->didTapStartClass) self->didTapStartClass();
    });
    auto& button = *header->startClassButton_;
    button.setAccessibilityIdentifier("classDetails.start");
    // Naming the class selects UIView's member, even if the button class declares a setter of the
    // same name.
    button.UIView::setBackgroundColor(Components::styleColor("EC657A"));
    button.setAttributedTitle(ChatStyles::whiteBold18Button().apply(Localizable::ClassDetails::startClass()),
                              UIKit::UIControlState::normal());
    button.titleLabel()->setNumberOfLines(2);
    button.titleLabel()->setAdjustsFontSizeToFitWidth(true);
    button.titleLabel()->setMinimumScaleFactor(0.1);
    button.setCornerRadius(25);
    button.setContentEdgeInsets({0, 15, 0, 15});
    header->update();
    return header;
}

// An offset of -70 gives -0.1, 120 gives 0.5, and anything from 240 up gives 1. The negative side
// has no lower limit.
CGFloat ClassDetailsHeader::transitionPercentage(CGFloat deltaY) {
    if (deltaY < 0) return deltaY / 700;
    return std::min<CGFloat>(deltaY, ClassDetailsCollectionLayout::restHeightOffset) / ClassDetailsCollectionLayout::restHeightOffset;
}

void ClassDetailsHeader::setModel(std::optional<ClassDetailsHeaderVM> model) {
    model_ = std::move(model);
    update();
}

void ClassDetailsHeader::update() {
    if (!model_) return;
    topBanner_->setModel(ClassDetailsTopBannerVM{scrollTransitionPercentage_, model_->type, model_->zaveClass, model_->focusName,
                                                 model_->currentClassIndex, model_->totalNumberOfClasses,
                                                 model_->courseUiName});
}

// Other attribute types leave the percentage as it was. For its own type the header needs both
// calls: a layout pass for its new size and update to pass the percentage to the banner.
void ClassDetailsHeader::apply(const UIKit::UICollectionViewLayoutAttributes& attributes) {
    UICollectionReusableView::apply(attributes);
    const auto* ours = dynamic_cast<const ClassDetailsLayoutAttributes*>(&attributes);
    if (!ours) return;
    scrollTransitionPercentage_ = transitionPercentage(ours->deltaY);
    setNeedsLayout();
    update();
}

void ClassDetailsHeader::prepareForReuse() {
    UICollectionReusableView::prepareForReuse();
    // Only the model is dropped. The percentage stays, so the next setModel draws the banner at
    // the last known scroll position, and an apply in between just stores its value.
    model_.reset();
}

void ClassDetailsHeader::layoutSubviews() {
    UICollectionReusableView::layoutSubviews();
    const auto size = bounds().size;
    // The banner ends 11 points above the header's bottom while the 50-point button sits flush
    // with it, so the button overlaps the banner by 39 points and hangs 11 below.
    topBanner_->setFrame({0, 0, size.width, std::max<CGFloat>(0, size.height - 11)});
    const CGFloat width = 149, height = 50;
    // The right margin scales with the width: at 375 points it is about 34, which puts the
    // button's left edge near 192.
    startClassButton_->setFrame({size.width - 0.091 * size.width - width, size.height - height, width, height});
    Components::applyShadow(startClassButton_->layer(), Components::styleColor("E6455A"), 0.7, 0, 13, 28, -12);
}

void ClassDetailsHeader::setupTransitions(const std::string& id) {
    Prestal::setId(*topBanner_->imageMask(), id);
    Prestal::setModifiers(*topBanner_->imageMask(), {Prestal::Fade{}});
    Prestal::setModifiers(*startClassButton_, {Prestal::Position{Prestal::Position::Axis::y, 6}, Prestal::Fade{}});
}
