/*
 * Draws the legal-update screen and lays it out by hand. A new model picks the description by
 * which documents changed, rebuilds both linked texts, swaps Continue with the spinner according
 * to the loading flag, and then asks for a layout pass. Layout measures those texts, so it depends
 * on update() having set them. It works from the bottom edge upwards, each view placed relative to
 * one already placed.
 */
#include "App/UI/LegalUpdate/LegalUpdateView.hpp"

#include "App/Resources/Localizable.hpp"
#include "App/Shared/Components/LoadingSwap.hpp"
#include "App/Shared/Components/StyleUtilities.hpp"
#include "App/Shared/Components/ViewHelpers.hpp"
#include "Platform/AttributedText/AttributedText.hpp"
#include "Platform/UIKit/Drawing/UIImage.hpp"

#include <algorithm>

namespace LegalUpdate {

namespace {

using UIKit::CGFloat;

// Each text is looked up once per run, when first needed.
const std::string& bothUpdatedText() {
    // The static keeps the first result, so a later change of language doesn't reach this text
    // during the run. It also makes the returned reference last, which lets update() hold its
    // address.
    static const std::string text = Localizable::LegalUpdate::Description::bothPnAndTosUpdated();
    return text;
}

const std::string& pnUpdatedText() {
    static const std::string text = Localizable::LegalUpdate::Description::pnUpdated();
    return text;
}

const std::string& tosUpdatedText() {
    static const std::string text = Localizable::LegalUpdate::Description::tosUpdated();
    return text;
}

// The text with its "pn" and "tos" parts underlined and linked.
UIKit::NSAttributedString linkedText(const std::string& markup, UIKit::UIFontPtr font, const UIKit::UIColor& color,
                                     const Foundation::URL& pn, const Foundation::URL& tos) {
    AttributedText::Style base;
    base.font = std::move(font);
    base.tracking = 0;
    base.color = color;
    base.alignment = UIKit::NSTextAlignment::center;
    base.lineBreakMode = UIKit::NSLineBreakMode::byWordWrapping;
    // Copied once base is complete; a setting added to base below this line would not reach the
    // links.
    AttributedText::Style link = base;
    link.underline = UIKit::NSUnderlineStyle::single;
    auto to = [](const Foundation::URL& url) {
        // The address is copied into the closure, which therefore doesn't depend on the URL object
        // living on. The closure ignores its argument, so the tagged words don't affect the
        // target.
        return [address = url.absoluteString()](const std::string&) { return std::optional<std::string>(address); };
    };
    return AttributedText::styled(markup, base, {{"pn", link, to(pn)}, {"tos", link, to(tos)}});
}

void styleTextView(UIKit::UITextView& view, const UIKit::UIColor& color) {
    view.setScrollEnabled(false);
    // A UITextView lets its links be tapped only while it is selectable and not editable, so these
    // two settings belong together.
    view.setEditable(false);
    view.setSelectable(true);
    // Cleared insets keep padding out of the heights that layoutSubviews() measures, so the gaps
    // it leaves are the ones seen.
    view.setTextContainerInset({});
    view.setContentInset({});
    view.setBackgroundColor(UIKit::UIColor::clear());
    view.setTintColor(color);
    // Links take the tint, as the text view draws them.
    UIKit::NSAttributes links;
    links.foregroundColor = color;
    view.setLinkTextAttributes(links);
}

UIKit::UIColor descriptionColor() { return UIKit::UIColor::displayP3(0.15, 0.15, 0.17, 0.6); }

UIKit::UIColor acceptanceColor() { return UIKit::UIColor::displayP3(0.57, 0.54, 0.68, 0.8); }

} // namespace

LegalUpdateView::LegalUpdateView()
    : appLogo(std::make_shared<UIKit::UIImageView>()), descriptionLabel(std::make_shared<UIKit::UITextView>()),
      tosDescriptionLabel(std::make_shared<UIKit::UITextView>()), continueButton(std::make_shared<UIKit::UIButton>()),
      loadingSpinner(std::make_shared<AnimationPlayer::AnimationView>("regenerationSpinner")) {}

void LegalUpdateView::setup() {
    addSubview(appLogo);
    addSubview(descriptionLabel);
    addSubview(tosDescriptionLabel);
    addSubview(continueButton);
    // Added after the button, so the spinner lies above it where the two overlap.
    addSubview(loadingSpinner);
    loadingSpinner->play();
    // Hands over the view and a pointer to its member, not the callback's present value; the
    // controller assigns that in setupInteraction().
    Components::forwardTouchUpInside(continueButton, shared<LegalUpdateView>(), &LegalUpdateView::didTapContinueButton);
}

void LegalUpdateView::style() {
    setBackgroundColor(UIKit::UIColor::white());
    appLogo->setImage(UIKit::UIImage::named("logoPurple"));
    loadingSpinner->setLoopMode(AnimationPlayer::LoopMode::loop);
    auto title = Components::whiteBold18TextStyle();
    continueButton->setAttributedTitle(title.apply(Localizable::LegalUpdate::continueButton()),
                                       UIKit::UIControlState::normal());
    const UIKit::UIColor purple = Components::styleColor("#7659ff");
    continueButton->UIView::setBackgroundColor(purple);
    auto& layer = continueButton->layer();
    layer.shadowColor = purple.withAlphaComponent(0.2);
    layer.shadowOffset = {0, 10};
    layer.shadowRadius = 20;
    // Full opacity leaves the strength to the colour's alpha: 0.2 × 1 = 0.2.
    layer.shadowOpacity = 1;
    // Half of the height of 60 set in layoutSubviews(), which makes the ends round; change the two
    // together.
    layer.cornerRadius = 30;
    styleTextView(*descriptionLabel, descriptionColor());
    styleTextView(*tosDescriptionLabel, acceptanceColor());
}

void LegalUpdateView::update(const std::optional<LegalUpdateVM>& oldModel) {
    const auto& vm = model();
    if (!vm) return;
    const std::string* description = nullptr;
    // The double case must come first, since either single test would also match it and name just
    // one document.
    if (vm->isPnUpdate && vm->isTosUpdate) description = &bothUpdatedText();
    else if (vm->isPnUpdate) description = &pnUpdatedText();
    else if (vm->isTosUpdate) description = &tosUpdatedText();
    // With neither flag set, the pointer stays null and the description keeps the text it had.
    if (description)
        descriptionLabel->setAttributedText(
            linkedText(*description, Components::muliRegular(16), descriptionColor(), vm->pnURL, vm->tosURL));
    tosDescriptionLabel->setAttributedText(linkedText(
        Localizable::LegalUpdate::tosAcceptance(),
        Components::muliRegular(14), acceptanceColor(), vm->pnURL, vm->tosURL));
    // Alpha leaves the frame in place: layout still measures this text and reserves its height
    // when it is invisible. UIKit sends no touches to a view with alpha 0, so its links are dead
    // then too.
    tosDescriptionLabel->setAlpha(vm->isTosUpdate ? 1 : 0);

    // Without an earlier model, nullopt says that the previous loading state is unknown, which is
    // not the same as false.
    Components::showSpinnerWhileLoading(continueButton, loadingSpinner,
                                        oldModel ? std::optional<bool>(oldModel->isLoading) : std::nullopt,
                                        vm->isLoading);
    // The new texts can differ in height, and the frames above the button depend on those heights.
    setNeedsLayout();
}

void LegalUpdateView::layoutSubviews() {
    ModellableView::layoutSubviews();
    const CGFloat width = bounds().width(), height = bounds().height();
    // The max keeps the proposed width from going negative when the view is narrower than 80, as
    // with empty bounds.
    const auto fitted = continueButton->sizeThatFits({std::max<CGFloat>(0, width - 80), 60});
    // Adds 20 of padding on each side, with a floor of 231: a title 150 wide gives 190 and so 231,
    // one 220 wide gives 260.
    const CGFloat buttonWidth = std::max<CGFloat>(fitted.width + 40, 231);
    // With height 800 and a bottom inset of 34, the top lies at 800 - 34 - 28 - 60 = 678.
    continueButton->setFrame({(width - buttonWidth) / 2, height - safeAreaInsets().bottom - 28 - 60, buttonWidth, 60});
    const auto button = continueButton->frame();
    loadingSpinner->setFrame({button.midX() - 17.5, button.midY() - 17.5, 35, 35});

    const CGFloat textWidth = 0.8 * width;
    // The height of 1e6 stands for no limit, so the text wraps at textWidth and reports all the
    // height it needs.
    const CGFloat tosHeight = tosDescriptionLabel->sizeThatFits({textWidth, 1e6}).height;
    tosDescriptionLabel->setFrame({(width - textWidth) / 2, button.minY() - 0.04 * height - tosHeight, textWidth, tosHeight});
    const CGFloat descriptionHeight = descriptionLabel->sizeThatFits({textWidth, 1e6}).height;
    // The description ends 70 below the middle unless the acceptance line is in the way. At height
    // 800 with that line starting at 606, min(596, 470) gives 470; at height 400 with it starting
    // at 256, min(246, 270) gives 246.
    const CGFloat descriptionBottom = std::min(tosDescriptionLabel->frame().minY() - 10, height / 2 + 70);
    descriptionLabel->setFrame({(width - textWidth) / 2, descriptionBottom - descriptionHeight, textWidth, descriptionHeight});
    appLogo->setFrame({(width - 100) / 2, descriptionLabel->frame().minY() - 0.04 * height - 100, 100, 100});
}

} // namespace LegalUpdate
