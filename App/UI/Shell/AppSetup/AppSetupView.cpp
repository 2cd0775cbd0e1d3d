/*
 * Draws the set-up screen in two steps: update turns the model into texts, colours and visibility
 * and asks for layout, and layoutSubviews computes the frames from the current bounds.
 * AppSetupView hands the progress and its error state down to its ProgressBarView as a model of
 * its own, so the bar goes through the same two steps. An update without a model, or with one
 * equal to the old, changes nothing.
 */
#include "App/UI/Shell/AppSetup/AppSetupView.hpp"

#include "App/Resources/Localizable.hpp"
#include "App/Shared/Components/FontFamily.hpp"
#include "Platform/AttributedText/AttributedText.hpp"
#include "Platform/UIKit/Drawing/UIImage.hpp"

#include <algorithm>

namespace {

using UIKit::CGFloat;
using UIKit::CGRect;
using UIKit::UIColor;

UIKit::UIFontPtr muliSemiBold(CGFloat size) {
    // An accessor that yields no font falls back to the system font of the same size.
    if (auto font = fontForAccessor(FontFamily::Muli::semiBold, size)) return font;
    return UIKit::UIFont::systemFont(size);
}

AttributedText::Style labelStyle(CGFloat size, UIColor color, CGFloat lineHeightMultiple) {
    AttributedText::Style style;
    style.font = muliSemiBold(size);
    style.color = color;
    style.alignment = UIKit::NSTextAlignment::center;
    style.lineBreakMode = UIKit::NSLineBreakMode::byTruncatingTail;
    style.lineHeightMultiple = lineHeightMultiple;
    return style;
}

const UIColor trackColor = UIColor::displayP3(0.898, 0.918, 0.973, 1);
const UIColor fillColor = UIColor::displayP3(0.463, 0.349, 1.0, 1);
const UIColor errorFillColor = UIColor::displayP3(1.0, 0.655, 0.298, 1);

} // namespace

void ProgressBarView::setup() {
    addSubview(progressBarForeground);
    setAccessibilityIdentifier("appSetup.progressBar");
    progressBarForeground->setAccessibilityIdentifier("appSetup.progressBar.fill");
}

void ProgressBarView::style() {
    setBackgroundColor(trackColor);
    // Half of the 6 points of height that AppSetupView gives the bar, so the ends are round;
    // clipping keeps the fill inside that shape.
    layer().cornerRadius = 3;
    setClipsToBounds(true);
    progressBarForeground->layer().cornerRadius = 3;
    progressBarForeground->setClipsToBounds(true);
}

void ProgressBarView::update(const std::optional<ProgressBarVM>& oldModel) {
    if (!model()) return;
    if (oldModel && *oldModel == *model()) return;
    progressBarForeground->setBackgroundColor(model()->hasEncounteredError ? errorFillColor : fillColor);
    // The fill's width depends on the bounds, so it is left to layoutSubviews; without this
    // request a changed progress would wait for some other layout.
    setNeedsLayout();
}

void ProgressBarView::layoutSubviews() {
    if (!model()) return;
    // An error fills the whole bar whatever the progress. Otherwise the value is held between 0
    // and 100 so that the fill cannot leave the track: 130 counts as 100, and 40 on a track 100
    // points wide gives 40 points.
    const double percent = model()->hasEncounteredError ? 100 : std::clamp(model()->progress, 0.0, 100.0);
    progressBarForeground->setFrame(CGRect(0, 0, bounds().width() * percent / 100, bounds().height()));
}

void AppSetupView::setup() {
    addSubview(logo);
    addSubview(errorTitle);
    addSubview(errorDescription);
    addSubview(progressBar);
    addSubview(retryButton);
    logo->setAccessibilityIdentifier("appSetup.logo");
    errorTitle->setAccessibilityIdentifier("appSetup.errorTitle");
    errorDescription->setAccessibilityIdentifier("appSetup.errorDescription");
    retryButton->setAccessibilityIdentifier("appSetup.retry");
    retryButton->onTouchUpInside([this] {
        // The callback is read at the tap, so an owner can set or replace it after setup; while it
        // is empty a tap does nothing.
        if (didTapRetry) didTapRetry();
    });
}

void AppSetupView::style() {
    setBackgroundColor(UIColor::white());
    logo->setImage(UIKit::UIImage::named("Logo"));
    errorTitle->setNumberOfLines(0);
    // The title's text stays the same, so it is set once here and update changes just its alpha;
    // the description gets its text in update.
    errorTitle->setAttributedText(labelStyle(16, UIColor::displayP3(0.64, 0.63, 0.71, 1), 1.44)
                                      .apply(Localizable::AppSetup::errorTitle()));
    errorDescription->setNumberOfLines(0);
    errorTitle->setAlpha(0);
    errorDescription->setAlpha(0);
    retryButton->setTitle(Localizable::AppSetup::retry(), UIKit::UIControlState::normal());
    retryButton->setTitleColor(UIColor::white(), UIKit::UIControlState::normal());
    retryButton->titleLabel()->setFont(muliSemiBold(16));
    // The qualified name calls UIView's setter without virtual dispatch, so no override in the
    // button class takes part.
    retryButton->UIKit::UIView::setBackgroundColor(fillColor);
    retryButton->setCornerRadius(22);
    retryButton->setHidden(true);
}

void AppSetupView::update(const std::optional<AppSetupVM>& oldModel) {
    if (!model()) return;
    if (oldModel && *oldModel == *model()) return;
    // True for a remembered set-up error as well as for a failed loading stage, so the texts and
    // the bar can show an error while the retry button stays hidden.
    const bool showsError = model()->showsError();
    if (showsError)
        errorDescription->setAttributedText(
            labelStyle(14, UIColor::displayP3(0.75, 0.74, 0.82, 1), 1.64)
                .apply(Localizable::AppSetup::somethingWrong()));
    else errorDescription->setAttributedText(UIKit::NSAttributedString());
    errorTitle->setAlpha(showsError ? 1 : 0);
    errorDescription->setAlpha(showsError ? 1 : 0);
    retryButton->setHidden(!model()->loadingFailed);
    progressBar->setModel(ProgressBarVM{model()->progress, showsError});
    setNeedsLayout();
}

void AppSetupView::layoutSubviews() {
    const CGRect area = bounds();
    const CGFloat width = area.width(), height = area.height();
    logo->setFrame(CGRect((width - 100) / 2, (height - 100) / 2, 100, 100));
    const CGFloat barWidth = width * 0.25;
    const CGFloat barY = height * 0.75;
    progressBar->setFrame(CGRect((width - barWidth) / 2, barY, barWidth, 6));
    // The texts are stacked upwards from the bar, so the description has to be measured before the
    // title can be placed. With a height of 800 the bar is at 600; a description 40 high starts at
    // 540 and a title 20 high at 510. The retry button goes below the bar, at 630.
    const auto description = errorDescription->sizeThatFits({width * 0.98, height});
    const CGFloat descriptionY = barY - 20 - description.height;
    errorDescription->setFrame(CGRect((width - description.width) / 2, descriptionY, description.width, description.height));
    const auto title = errorTitle->sizeThatFits({width * 0.95, height});
    errorTitle->setFrame(CGRect((width - title.width) / 2, descriptionY - 10 - title.height, title.width, title.height));
    retryButton->setFrame(CGRect((width - 160) / 2, barY + 30, 160, 44));
}
