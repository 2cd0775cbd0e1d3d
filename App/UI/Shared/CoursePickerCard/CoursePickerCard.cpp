/*
 * Turns a course into a card with a cover image, title, description and progress badge, and lays
 * such cards out as a horizontal row that snaps to one centred card. The card model holds the
 * course as a variant, from which the texts, the image and the optional badge model are derived. A
 * list cell passes its model to the card inside it and shrinks the card while highlighted. The
 * layout, the snapping and the fade of accompanying views share one page width, a card plus its
 * gap, so these have to change together.
 */
#include "App/UI/Shared/CoursePickerCard/CoursePickerCard.hpp"

#include "App/Models/RomanNumerals.hpp"
#include "App/Resources/Localizable.hpp"
#include "App/Shared/Components/DeviceTraits.hpp"
#include "App/Shared/Components/ImageAssets.hpp"
#include "App/Shared/Components/StyleUtilities.hpp"
#include "Platform/AttributedText/AttributedText.hpp"
#include "Platform/Prestal/Prestal.hpp"

#include <algorithm>
#include <cmath>

namespace CoursePicker {

std::string CoursePickerProgressVM::title() const {
    // The course or challenge wording matters for an active course; started and completed courses
    // read the same for both.
    if (std::holds_alternative<ActiveCourse>(state))
        return courseUiName == Backend::Settings::CourseUIName::challenge
                   ? Localizable::CoursePicker::Progress::yourChallenge()
                   : Localizable::CoursePicker::Progress::yourCourse();
    if (std::holds_alternative<StartedCourse>(state))
        return Localizable::CoursePicker::Progress::startedCourse();
    return Localizable::CoursePicker::Progress::completed();
}

const FocusResource& CoursePickerCardVM::focus() const {
    // The same lambda serves the whole variant, so an alternative added to it must have a focus
    // and a level member or this will not compile. The spelled-out return type avoids a copy, and
    // the reference lives as long as this model.
    return std::visit([](const auto& kind) -> const FocusResource& { return kind.focus; }, type);
}

std::int64_t CoursePickerCardVM::level() const {
    return std::visit([](const auto& kind) { return kind.level; }, type);
}

std::optional<Foundation::URL> CoursePickerCardVM::imageURL() const { return focus().appDefined.coverImage(level()); }

std::string CoursePickerCardVM::title() const {
    const auto& name = focus().appDefined.name;
    // The first level shows the bare name; later ones add a numeral, so level 3 of "Focus" reads
    // "Focus III".
    return level() == 1 ? name : name + " " + Components::romanNumeral(level());
}

std::string CoursePickerCardVM::descriptionText(bool isPad) const {
    return isPad ? focus().appDefined.description : focus().appDefined.shortDescription;
}

std::string CoursePickerCardVM::descriptionText() const { return descriptionText(Components::DeviceTraits::current().isPad); }

// Translates the card's variant into the badge's own one. A course that is neither active, started
// nor completed yields no model, and the card makes the badge transparent for it.
std::optional<CoursePickerProgressVM> CoursePickerCardVM::progressVM() const {
    if (const auto* active = std::get_if<ActiveCourse>(&type))
        return CoursePickerProgressVM{CoursePickerProgressVM::ActiveCourse{active->progressPercentage}, courseUiName};
    if (const auto* started = std::get_if<StartedCourse>(&type))
        return CoursePickerProgressVM{CoursePickerProgressVM::StartedCourse{started->progressPercentage}, courseUiName};
    if (std::holds_alternative<CompletedCourse>(type))
        return CoursePickerProgressVM{CoursePickerProgressVM::Completed{}, courseUiName};
    return std::nullopt;
}

// --- Badge ---------------------------------------------------------------------

namespace {
// White text truncated at the tail, as the card and its badge write it.
AttributedText::Style whiteText(UIKit::UIFontPtr font, UIKit::NSTextAlignment alignment, CGFloat tracking) {
    AttributedText::Style style;
    style.font = std::move(font);
    style.color = UIKit::UIColor::white();
    style.alignment = alignment;
    style.tracking = tracking;
    style.lineBreakMode = UIKit::NSLineBreakMode::byTruncatingTail;
    return style;
}
} // namespace

void CoursePickerProgressView::setup() {
    addSubview(backgroundBlur_);
    addSubview(progressIndicator_);
    addSubview(tickImageView_);
    addSubview(titleLabel_);
}

void CoursePickerProgressView::style() {
    setClipsToBounds(true);
    // Half of the fixed height of 34 that sizeThatFits() returns, which makes the badge a capsule.
    layer().cornerRadius = 17;
    tickImageView_->setImage(imageForAsset(Assets::coursePickerCompletedTick));
}

void CoursePickerProgressView::update(const std::optional<CoursePickerProgressVM>&) {
    const auto& vm = model();
    if (!vm) return;
    const bool completed = std::holds_alternative<CoursePickerProgressVM::Completed>(vm->state);
    // The tick and the progress indicator share one frame, so exactly one of them is shown at a
    // time.
    tickImageView_->setHidden(!completed);
    progressIndicator_->setHidden(completed);
    progressIndicator_->setModel(std::visit(
        [](const auto& state) -> std::optional<Components::ProgressIndicatorVM> {
            // The check is made at compile time because reading progress would not compile for a
            // state that lacks it. Such a state clears the indicator's model.
            if constexpr (requires { state.progress; }) return Components::ProgressIndicatorVM{state.progress};
            else return std::nullopt;
        },
        vm->state));
    titleLabel_->setAttributedText(
        whiteText(Components::muliBold(14), UIKit::NSTextAlignment::center, 0.58333325).apply(vm->title()));
    titleLabel_->setNumberOfLines(1);
    titleLabel_->setAdjustsFontSizeToFitWidth(true);
    titleLabel_->setMinimumScaleFactor(0.1);
    setNeedsLayout();
}

namespace {
UIKit::CGSize tickSize(const UIKit::UIImageView& tick) {
    auto size = tick.intrinsicContentSize();
    // An image view without an image reports a negative intrinsic size. Counting it as zero keeps
    // the badge's arithmetic from going wrong.
    if (size.width < 0) return {0, 0};
    return size;
}
} // namespace

void CoursePickerProgressView::layoutSubviews() {
    const auto size = bounds().size;
    backgroundBlur_->setFrame({0, 0, size.width, size.height});
    const auto tick = tickSize(*tickImageView_);
    tickImageView_->setFrame({4, (size.height - tick.height) / 2, tick.width, tick.height});
    // The indicator takes its size from the tick image, even while the tick is hidden.
    progressIndicator_->setFrame(tickImageView_->frame());
    // The row is 4 points, tick, 11 points, title, 11 points. With a 26 point tick in a 150 point
    // badge the title starts at 41 and gets 150 - 41 - 11 = 98.
    const CGFloat left = 4 + tick.width + 11;
    const CGFloat width = std::max<CGFloat>(0, size.width - left - 11);
    const auto fitting = titleLabel_->sizeThatFits({width, size.height});
    titleLabel_->setFrame({left, (size.height - fitting.height) / 2, width, fitting.height});
}

// Adds up the same gaps as layoutSubviews(), so a 98 point title with a 26 point tick asks for
// 150. The proposed width limits the title alone, so the result can exceed it; the card caps the
// badge afterwards and the title then shrinks to fit.
UIKit::CGSize CoursePickerProgressView::sizeThatFits(UIKit::CGSize size) const {
    const auto title = titleLabel_->sizeThatFits({size.width, 34});
    return {title.width + tickSize(*tickImageView_).width + 4 + 11 + 11, 34};
}

// --- Card ----------------------------------------------------------------------

void CoursePickerCardView::setup() {
    // The other views go inside the image view, so they are clipped to its rounded corners and
    // travel with it in a transition. The order matters: the overlays come first and stay beneath
    // the badge and the texts.
    addSubview(backgroundImageView_);
    backgroundImageView_->addSubview(gradientOverlay_);
    backgroundImageView_->addSubview(completedOverlay_);
    backgroundImageView_->addSubview(progressIndicatorView_);
    backgroundImageView_->addSubview(titleLabel_);
    backgroundImageView_->addSubview(descriptionLabel_);
}

void CoursePickerCardView::style() {
    backgroundImageView_->setContentMode(UIKit::UIViewContentMode::scaleAspectFill);
    backgroundImageView_->setClipsToBounds(true);
    // The gradient runs down the middle, from 0.4 of the height to the bottom edge, and gets
    // darker towards the description.
    gradientOverlay_->setGradient(SardelElements::Gradient::make(
        {UIKit::UIColor::black().withAlphaComponent(0.22), UIKit::UIColor::black().withAlphaComponent(0.5)}, {0.5, 0.4},
        {0.5, 1.0}));
    completedOverlay_->setBackgroundColor(Components::styleColor("6A4BFF").withAlphaComponent(0.7));
}

void CoursePickerCardView::update(const std::optional<CoursePickerCardVM>&) {
    const auto& vm = model();
    if (!vm) return;
    const auto title = whiteText(Components::muliSemibold(23), UIKit::NSTextAlignment::center, 0);
    titleLabel_->setAttributedText(title.apply(vm->title()));
    titleLabel_->setNumberOfLines(4);
    titleLabel_->setAdjustsFontSizeToFitWidth(true);
    titleLabel_->setMinimumScaleFactor(0.9);
    // Starts from the title's style, so the white colour, zero tracking and tail truncation carry
    // over and just the differences are set.
    AttributedText::Style description = title;
    description.font = Components::muliSemibold(14);
    description.alignment = UIKit::NSTextAlignment::left;
    description.lineSpacing = 1.5;
    descriptionLabel_->setAttributedText(description.apply(vm->descriptionText()));
    descriptionLabel_->setNumberOfLines(0);
    descriptionLabel_->setAdjustsFontSizeToFitWidth(true);
    descriptionLabel_->setMinimumScaleFactor(0.1);
    backgroundImageView_->setRemoteURL(vm->imageURL());
    completedOverlay_->setAlpha(std::holds_alternative<CoursePickerCardVM::CompletedCourse>(vm->type) ? 1 : 0);
    // The condition matches progressVM(), which has no value for a plain Course.
    progressIndicatorView_->setAlpha(std::holds_alternative<CoursePickerCardVM::Course>(vm->type) ? 0 : 1);
    progressIndicatorView_->setModel(vm->progressVM());
    setNeedsLayout();
}

void CoursePickerCardView::layoutSubviews() {
    const auto size = bounds().size;
    const CGFloat W = size.width, H = size.height;
    backgroundImageView_->setFrame({0, 0, W, H});
    gradientOverlay_->setFrame({0, 0, W, H});
    completedOverlay_->setFrame({0, 0, W, H});
    // The title and the badge may take at most nine tenths of the card. For a card of 300 by 400
    // that is 270 points, with the title starting at y 24 and no taller than 120.
    const CGFloat maxWidth = std::floor(0.9 * W);
    auto titleSize = titleLabel_->sizeThatFits({maxWidth, 0.3 * H});
    titleSize = {std::min(titleSize.width, maxWidth), std::min(titleSize.height, 0.3 * H)};
    titleLabel_->setFrame({(W - titleSize.width) / 2, 0.06 * H, titleSize.width, titleSize.height});
    // The description keeps 25 points on the left and 14 on the right, so a 300 point card leaves
    // it 261. From a width of 390 upwards the nine-tenths cap is the tighter limit.
    auto descriptionSize = descriptionLabel_->sizeThatFits({std::max<CGFloat>(0, W - 25 - 14), 0.5 * H});
    descriptionSize = {std::min(descriptionSize.width, maxWidth), std::min(descriptionSize.height, 0.5 * H)};
    // Anchored to the bottom, so a longer description grows upwards.
    descriptionLabel_->setFrame({25, H - 0.074 * H - descriptionSize.height, descriptionSize.width, descriptionSize.height});
    auto badge = progressIndicatorView_->sizeThatFits({maxWidth, 34});
    badge.width = std::min(badge.width, maxWidth);
    // The badge hangs below the title, so the title's frame must be set first. With H 400 and a
    // title 60 high, the badge starts at 24 + 60 + 16 = 100.
    const auto titleFrame = titleLabel_->frame();
    progressIndicatorView_->setFrame(
        {(W - badge.width) / 2, titleFrame.origin.y + titleFrame.size.height + 0.04 * H, badge.width, badge.height});
    // The radius follows the width, about 17 points on a 220 point card, and so is set again on
    // each layout pass.
    backgroundImageView_->setCornerRadius(W * 0.077272727);
    backgroundImageView_->layer().cornerRadius = W * 0.077272727;
    gradientOverlay_->layer().cornerRadius = W * 0.077272727;
    gradientOverlay_->setClipsToBounds(true);
    completedOverlay_->layer().cornerRadius = W * 0.077272727;
    // The shadow belongs to the card's own layer because the image view clips to its bounds and
    // would cut its own shadow off.
    Components::applyShadow(layer(), UIKit::UIColor::black(), 0.53, 0, 15, 28, -14);
}

void CoursePickerCardView::setupCardDetailTransition() {
    // The id goes on the view that holds the card's content, so the card moves as a whole. It is a
    // constant, so two cards marked at once would carry the same id.
    Prestal::setId(*backgroundImageView_, "prestal:carddetailview_container");
    Prestal::setModifiers(*backgroundImageView_, {Prestal::Fade{}});
}

// --- Cell and layout ----------------------------------------------------------------

CoursePickerListCell::CoursePickerListCell(UIKit::CGRect frame)
    : UICollectionViewCell(frame), card_(Sardel::makeView<CoursePickerCardView>()) {
    // Touches pass through the card to the cell, which needs them for highlighting and selection.
    card_->setUserInteractionEnabled(false);
}

std::shared_ptr<CoursePickerListCell> CoursePickerListCell::make() {
    auto cell = std::make_shared<CoursePickerListCell>();
    cell->contentView()->addSubview(cell->card_);
    return cell;
}

void CoursePickerListCell::update(const std::optional<CoursePickerCardVM>&) { updateCard(); }

void CoursePickerListCell::setHighlighted(bool highlighted) {
    // Compared before the base call, which updates the flag. The card is refreshed after it,
    // because updateCard() reads the new value.
    const bool changed = highlighted != isHighlighted();
    UICollectionViewCell::setHighlighted(highlighted);
    if (changed) updateCard();
}

void CoursePickerListCell::updateCard() {
    card_->setModel(model());
    const auto transform =
        isHighlighted() ? UIKit::CGAffineTransform::scale(0.95, 0.95) : UIKit::CGAffineTransform::identity();
    // Skips the animation when the card already has the wanted scale, as on a plain model change.
    if (card_->transform() == transform) return;
    // The animation block holds the card weakly, so it does not keep a discarded card alive.
    std::weak_ptr<CoursePickerCardView> card = card_;
    UIKit::UIView::animate(0.3, [card, transform] {
        if (auto view = card.lock()) view->setTransform(transform);
    });
}

void CoursePickerListCell::prepareForReuse() {
    UICollectionViewCell::prepareForReuse();
    // Reset directly and not through the animation in updateCard(), so a recycled cell does not
    // show the card growing back.
    card_->setTransform(UIKit::CGAffineTransform::identity());
    setModel(std::nullopt);
}

void CoursePickerListCell::layoutSubviews() {
    UICollectionViewCell::layoutSubviews();
    const auto bounds = contentView()->bounds();
    // Bounds and centre are set instead of the frame because a frame is not meaningful while the
    // card is scaled. Giving a card at 0.95 a 200 point frame would stretch its bounds to about
    // 210.
    card_->setBounds({0, 0, bounds.size.width, bounds.size.height});
    card_->setCenter({bounds.origin.x + bounds.size.width / 2, bounds.origin.y + bounds.size.height / 2});
}

CourseListLayout::CourseListLayout() {
    scrollDirection = UIKit::UICollectionViewScrollDirection::horizontal;
    // In a horizontal flow the line spacing is the gap between neighbouring columns, here between
    // one card and the next.
    minimumLineSpacing = itemSpacing;
    minimumInteritemSpacing = 0;
}

// The distance from one card to the next. It must agree with the card width in
// updateForCollectionSize() and with the line spacing, or the snapping drifts further with each
// card.
CGFloat CourseListLayout::pageWidth(CGFloat collectionHeight) { return collectionHeight * cardProportion + itemSpacing; }

UIKit::CGPoint CourseListLayout::targetContentOffset(UIKit::CGPoint proposed, UIKit::CGPoint velocity) const {
    // Rest on a page boundary, where one card stands centred, after the
    // distance the velocity would still carry the content.
    const CGFloat page = pageWidth(collectionSize.height);
    if (page <= 0) return proposed;
    const auto collection = collectionView();
    const double rate = collection ? collection->decelerationRate : UIKit::UIScrollView::decelerationRateFast;
    // The speed falls by the factor rate in each step, and the sum of the remaining steps is rate
    // / (1 - rate), 99 for a rate of 0.99. With a page of 250, a proposed x of 300 and velocity 1,
    // the content would reach 399, which rounds to page 2 and rests at 500; with velocity 0 it
    // rests at 250.
    const CGFloat carried = proposed.x + velocity.x * rate / (1 - rate);
    return {page * std::round(carried / page), proposed.y};
}

void CourseListLayout::updateForCollectionSize(UIKit::CGSize size) {
    // An unchanged size returns early, so repeated calls do not invalidate the layout again.
    if (size == collectionSize) return;
    collectionSize = size;
    const CGFloat cardWidth = size.height * cardProportion;
    itemSize = {cardWidth, size.height};
    // This inset centres the first card at offset 0 and card n at n pages. A 240 point card in a
    // 375 point collection gets 67.5 on both sides.
    const CGFloat side = (size.width - cardWidth) / 2;
    sectionInset = {0, side, 0, side};
    invalidateLayout();
}

void styleReadMoreButton(UIKit::UIButton& button) {
    button.setBackgroundColor(Components::styleColor("#7659ff").withAlphaComponent(0.15), UIKit::UIControlState::normal());
    AttributedText::Style style;
    style.font = Components::muliSemibold(15);
    style.color = Components::styleColor("#7659ff");
    style.alignment = UIKit::NSTextAlignment::center;
    style.lineSpacing = 1.5333333333333334;
    style.tracking = 0;
    style.lineBreakMode = UIKit::NSLineBreakMode::byTruncatingTail;
    button.setAttributedTitle(style.apply(Localizable::CoursePicker::readMore()),
                              UIKit::UIControlState::normal());
    button.layer().cornerRadius = 18;
}

void updatePagingFade(const UIKit::UIScrollView& scrollView, UIKit::UIView& view) {
    const CGFloat page = CourseListLayout::pageWidth(scrollView.bounds().size.height);
    if (page <= 0) return;
    const CGFloat offset = scrollView.contentOffset().x;
    const CGFloat distance = std::abs(offset - std::round(offset / page) * page);
    // Opaque when a card is centred and transparent from 0.3 of a page away. With a page of 250,
    // an offset of 25 gives 1 - 25 / 75, about 0.67, and offsets from 75 to 175 give 0.
    view.setAlpha(std::max<CGFloat>(0, 1 - distance / (0.3 * page)));
}

} // namespace CoursePicker
