/*
 * Draws a course's description over its cover image and reports any tap as a wish to close.
 * setup() builds the view tree, style() sets what never depends on the model, and update() fills
 * in the texts and the image, then asks for a layout. layoutSubviews() derives the card, the texts
 * and the button from the current bounds and the model's inset. The button and the background tap
 * take separate ways, a touch event and a named selector, but both end in userDidTapOnClose.
 */
#include "App/UI/CoursePicker/CardDetail/CardDetailView.hpp"

#include "App/Resources/Localizable.hpp"
#include "App/Shared/Components/StyleUtilities.hpp"
#include "App/Shared/Components/ViewHelpers.hpp"
#include "App/UI/Shared/CoursePickerCard/CoursePickerCard.hpp"
#include "Platform/AttributedText/AttributedText.hpp"
#include "Platform/Prestal/Prestal.hpp"
#include "Platform/UIKit/Views/UIGestureRecognizer.hpp"

#include <algorithm>

namespace CoursePicker {

void CardDetailView::setup() {
    addSubview(backgroundImageView_);
    backgroundImageView_->addSubview(blurBackground_);
    backgroundImageView_->addSubview(titleLabel_);
    backgroundImageView_->addSubview(descriptionLabel_);
    addSubview(closeButton_);
    Components::forwardTouchUpInside(closeButton_, shared<CardDetailView>(), &CardDetailView::userDidTapOnClose);
    // The recognizer names its action by string, so respondsTo() and perform() must both know
    // tapAction or the tap is lost.
    addGestureRecognizer(std::make_shared<UIKit::UITapGestureRecognizer>(shared(), std::string(tapAction)));
    closeButton_->setAccessibilityIdentifier("cardDetail.done");
    backgroundImageView_->setAccessibilityIdentifier("cardDetail.card");
    titleLabel_->setAccessibilityIdentifier("cardDetail.title");
}

void CardDetailView::style() {
    setBackgroundColor(UIKit::UIColor::white(1, 0.5));
    backgroundImageView_->setContentMode(UIKit::UIViewContentMode::scaleAspectFill);
    backgroundImageView_->setClipsToBounds(true);
    closeButton_->setBackgroundColor(UIKit::UIColor::displayP3(0.9, 0.88, 0.98, 1), UIKit::UIControlState::normal());
    AttributedText::Style title;
    title.font = Components::muliSemibold(15);
    title.color = Components::styleColor("7659FF");
    title.alignment = UIKit::NSTextAlignment::center;
    title.lineSpacing = 1.5333333333333334;
    title.tracking = 0;
    title.lineBreakMode = UIKit::NSLineBreakMode::byTruncatingTail;
    closeButton_->setAttributedTitle(title.apply(Localizable::CoursePickerCard::close()),
                                     UIKit::UIControlState::normal());
    // Half of the button's height of 35 in layoutSubviews(), rounded up, for round ends; change
    // the two together.
    closeButton_->layer().cornerRadius = 18;
}

// Without a model the earlier texts and image stay. The old model is not compared, so each call
// with a model sets everything again.
void CardDetailView::update(const std::optional<CardDetailVM>&) {
    const auto& vm = model();
    if (!vm) return;
    backgroundImageView_->setRemoteURL(vm->focus.coverImage(vm->level));
    AttributedText::Style title;
    title.font = Components::muliHeavy(30);
    title.color = UIKit::UIColor::white();
    title.alignment = UIKit::NSTextAlignment::center;
    title.tracking = 0;
    title.lineBreakMode = UIKit::NSLineBreakMode::byTruncatingTail;
    titleLabel_->setNumberOfLines(4);
    titleLabel_->setAdjustsFontSizeToFitWidth(true);
    titleLabel_->setMinimumScaleFactor(0.9);
    titleLabel_->setAttributedText(title.apply(vm->focus.name));
    // Copied from the title, so white, the tracking and the tail truncation carry over; only the
    // font, alignment and line spacing differ.
    auto description = title;
    description.font = Components::muliRegular(15.5);
    description.alignment = UIKit::NSTextAlignment::left;
    description.lineSpacing = 1.557184705985956;
    // Zero lifts the line limit; the height cap in layoutSubviews() is what bounds the text.
    descriptionLabel_->setNumberOfLines(0);
    descriptionLabel_->setAdjustsFontSizeToFitWidth(true);
    descriptionLabel_->setMinimumScaleFactor(0.75);
    descriptionLabel_->setAttributedText(description.apply(vm->focus.description));
    // The frames depend on how large the new texts are, so they have to be worked out again.
    setNeedsLayout();
}

void CardDetailView::layoutSubviews() {
    UIView::layoutSubviews();
    const auto size = bounds().size;
    // Leaves 40 on each side but never goes below 290: a width of 375 gives 295, while 320 would
    // give 240 and is raised to 290, leaving 15 on each side.
    const CGFloat w = std::max<CGFloat>(size.width - 80, 290);
    const CGFloat h = w / cardProportion;
    backgroundImageView_->setFrame({(size.width - w) / 2, (size.height - h) / 2, w, h});
    blurBackground_->setFrame({0, 0, w, h});

    // One unit of vertical spacing, 5% of the card's height, used above the title and between the
    // two texts.
    const CGFloat u = 0.05 * h;
    auto title = titleLabel_->sizeThatFits({0.9 * w, 0.25 * h});
    // sizeThatFits may return more than it was offered, so the result is capped: the title at a
    // quarter of the card's height, the description at 70%.
    title = {std::min(title.width, 0.9 * w), std::min(title.height, 0.25 * h)};
    auto description = descriptionLabel_->sizeThatFits({0.9 * w, 0.7 * h});
    description = {std::min(description.width, 0.9 * w), std::min(description.height, 0.7 * h)};
    // Centres both texts as one block but keeps the title at least u below the top edge. With h =
    // 400, a title of 60 and a description of 200, u is 20 and the title starts at (400 - 60 - 200
    // - 40) / 2 = 50.
    const CGFloat titleTop = std::max(u, (h - title.height - description.height - 2 * u) / 2);
    titleLabel_->setFrame({(w - title.width) / 2, titleTop, title.width, title.height});
    descriptionLabel_->setFrame({(w - description.width) / 2, titleTop + title.height + u, description.width,
                                 description.height});

    // The model's inset counts from the view's bottom edge, with no safe area added; the safe area
    // is used only while there is no model. At a height of 812 and an inset of 40 the button
    // starts at 812 - 40 - 35 = 737.
    const CGFloat inset = model() ? model()->actionButtonBottomInset : safeAreaInsets().bottom + 40;
    // The fitted width plus 20 on each side; the max keeps the offered width from going negative
    // in a view narrower than 80.
    const CGFloat buttonWidth = closeButton_->sizeThatFits({std::max<CGFloat>(0, size.width - 80), 35}).width + 40;
    closeButton_->setFrame({(size.width - buttonWidth) / 2, size.height - inset - 35, buttonWidth, 35});

    // The radius grows with the card, about 22.8 at a width of 295, so it is set at each layout
    // and not in style().
    backgroundImageView_->setCornerRadius(w * 0.077272727);
    backgroundImageView_->layer().cornerRadius = w * 0.077272727;
}

// Has to be given the same id as the calling screen's card, since Prestal pairs views by id.
void CardDetailView::setupTransitionIdentifiers(const std::string& cardId) {
    Prestal::setId(*backgroundImageView_, cardId);
    Prestal::setModifiers(*backgroundImageView_, {Prestal::Fade{}});
    Prestal::setId(*closeButton_, "prestal.read_more_button");
    Prestal::setModifiers(*closeButton_, {Prestal::Fade{}});
}

void CardDetailView::close() const {
    if (userDidTapOnClose) userDidTapOnClose();
}

bool CardDetailView::respondsTo(std::string_view selector) const {
    return selector == tapAction || UIView::respondsTo(selector);
}

// Handles the background tap itself, ignoring the argument, and leaves other selectors to UIView.
bool CardDetailView::perform(std::string_view selector, const std::shared_ptr<Foundation::NSObject>& argument) {
    if (selector != tapAction) return UIView::perform(selector, argument);
    close();
    return true;
}

} // namespace CoursePicker
