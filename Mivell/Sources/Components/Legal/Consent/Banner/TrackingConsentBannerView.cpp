/*
 * Builds the consent banner's model from the app state, forwards its taps and lays it out. A new
 * model reaches update, which applies the styles and texts and asks for a layout; layoutSubviews
 * then reads the same model together with the picture the header style has set. Taps leave through
 * the three didTap closures, and nothing here changes the consent.
 */
#include "Mivell/Sources/Components/Legal/Consent/Banner/TrackingConsentBannerView.hpp"

#include "Mivell/Sources/Common/Models/Legal/LegalState.hpp"
#include "Mivell/Sources/Common/Utilities/Localizable.hpp"
#include "Mornel/Sources/UIKit/TargetActionable.hpp"

#include <algorithm>
#include <limits>

namespace Mivell {

TrackingConsentBannerVM TrackingConsentBannerVM::make(const AnyStateWithTrackingConsent& state) {
    return {state.trackingConsentConfig(), state.trackingConsentStyle(),
            state.anyMivell().legal().privacyNoticeURL()};
}

void TrackingConsentBannerView::setup() {
    addSubview(header);
    addSubview(close);
    addSubview(title);
    addSubview(content);
    addSubview(acceptAll);
    addSubview(customize);
    // The handlers hold the view weakly, so they do not keep it alive, and a tap after it is gone
    // does nothing. They take a pointer to the member and read the closure at tap time, so a
    // closure may be set or replaced after setup.
    std::weak_ptr<TrackingConsentBannerView> weak = shared<TrackingConsentBannerView>();
    auto forward = [weak](std::function<void()> TrackingConsentBannerView::*closure) {
        return [weak, closure](auto) {
            auto self = weak.lock();
            if (self && (*self).*closure) ((*self).*closure)();
        };
    };
    const auto touchUp = UIKit::UIControl::Events::touchUpInside();
    Mornel::on<SardelElements::ImageButton>(close, touchUp, forward(&TrackingConsentBannerView::didTapClose));
    Mornel::on<UIKit::UIButton>(acceptAll, touchUp, forward(&TrackingConsentBannerView::didTapAcceptAll));
    Mornel::on<UIKit::UIButton>(customize, touchUp, forward(&TrackingConsentBannerView::didTapCustomize));
}

void TrackingConsentBannerView::update(const std::optional<TrackingConsentBannerVM>&) {
    const auto& current = model();
    if (!current) return;
    const auto& style = current->style;
    style.bannerView(*this);
    style.bannerTitle(*title, Localizable::PrivacyBanner::title());
    style.bannerClose(*close, true);
    style.bannerHeader(*header);
    style.bannerContent(*content, Localizable::PrivacyBanner::descriptionWithProfiling(),
                        privacyNoticeLink(current->privacyPolicyURL));
    style.bannerAcceptAll(*acceptAll, Localizable::PrivacyBanner::acceptAndContinue());
    style.bannerCustomize(*customize, Localizable::PrivacyBanner::customize());
    // The frames depend on measured text, the picture and the config's switches, so a new model
    // needs a new layout.
    setNeedsLayout();
}

void TrackingConsentBannerView::layoutSubviews() {
    const auto& current = model();
    if (!current) return;
    ModellableView::layoutSubviews();
    using UIKit::CGFloat;
    const CGFloat width = bounds().width();
    const UIKit::UIEdgeInsets safe = safeAreaInsets();

    CGFloat headerHeight = 0;
    // The picture keeps its proportions across the full width: 780 by 540 at width 390 gives a
    // height of 270. Without a picture, or with one of zero width, the height stays 0, which also
    // avoids a division by zero.
    if (const auto& image = header->image(); image && image->size().width > 0)
        headerHeight = width * image->size().height / image->size().width;
    header->setFrame({0, 0, width, headerHeight});

    const CGFloat closeX = current->config.bannerIsCloseOnTheRight ? width - 14 - 36 : 14;
    close->setFrame({closeX, safe.top + 14, 36, 36});
    close->setValue(current->config.bannerIsCloseMoreTransparent ? 0.5 : 1.0, UIKit::UIControlState::normal());

    const CGFloat textWidth = std::max<CGFloat>(0, width - 60);
    const CGFloat titleHeight = title->sizeThatFits({textWidth, std::numeric_limits<CGFloat>::max()}).height;
    title->setFrame({30, header->frame().maxY() + 25, textWidth, titleHeight});

    // The buttons: 30 in from each side, at most 490 wide and then centred.
    const CGFloat buttonWidth = std::min<CGFloat>(textWidth, 490);
    const CGFloat buttonX = (width - buttonWidth) / 2;
    // The buttons are stacked upwards from the safe area: with height 844 and a bottom inset of
    // 34, customise starts at 777 and accept all at 719.
    const CGFloat customizeY = bounds().height() - safe.bottom - 10 - 23;
    customize->setFrame({buttonX, customizeY, buttonWidth, 23});
    acceptAll->setFrame({buttonX, customizeY - 10 - 48, buttonWidth, 48});

    const CGFloat contentTop = title->frame().maxY() + 16;
    // The text gets what is left between title and buttons; a tall title shrinks it to zero, never
    // to a negative height.
    content->setFrame({30, contentTop, textWidth, std::max<CGFloat>(0, acceptAll->frame().minY() - 16 - contentTop)});
    header->layer().cornerRadius = headerHeight / 9;
}

} // namespace Mivell
