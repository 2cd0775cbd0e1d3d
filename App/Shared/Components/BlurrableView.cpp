#include "App/Shared/Components/BlurrableView.hpp"

#include "Platform/UIKit/UIColor.hpp"
#include "Platform/UIKit/UIGestureRecognizer.hpp"

namespace Components {

void BlurLayers::setupBlur(UIKit::UIView& sheet) {
    sheet.addSubview(blurBackgroundOverlay_);
    sheet.addSubview(blurBackground_);
    sheet.addSubview(contentContainer_);

    std::weak_ptr<UIKit::UIView> weakSheet = sheet.shared();
    panDelegate_ = std::make_shared<PanDismisserDelegate>(std::vector<std::shared_ptr<UIKit::UIView>>{contentContainer_},
                                                          blurBackground_, [weakSheet, this] {
                                                              // These layers live as long as the sheet.
                                                              auto keep = weakSheet.lock();
                                                              if (keep && didPanDownContainer) didPanDownContainer();
                                                          });
    backgroundDismisserDelegate_ = std::make_shared<BackgroundDismisserDelegate>([weakSheet, this] {
        auto keep = weakSheet.lock();
        if (keep && didTapBackground) didTapBackground();
    });

    contentContainer_->addGestureRecognizer(
        std::make_shared<UIKit::UIPanGestureRecognizer>(panDelegate_, std::string(PanDismisserDelegate::panAction)));
    blurBackground_->addGestureRecognizer(std::make_shared<UIKit::UITapGestureRecognizer>(
        backgroundDismisserDelegate_, std::string(BackgroundDismisserDelegate::tapAction)));
}

void BlurLayers::styleBlur(UIKit::UIView& sheet) {
    sheet.setBackgroundColor(UIKit::UIColor::clear());
    blurBackgroundOverlay_->setBackgroundColor(UIKit::UIColor::white(0, 0.2));
    contentContainer_->setBackgroundColor(UIKit::UIColor::white(1, 0.9));
    contentContainer_->layer().cornerRadius = 15;
}

void BlurLayers::updateBlur(UIKit::UIView& sheet, std::optional<bool> visible, std::optional<bool> wasVisible) {
    if (!visible) return;
    if (*visible) {
        blurBackground_->setEffect(UIKit::UIBlurEffect{UIKit::UIBlurEffect::Style::light});
        blurBackgroundOverlay_->setAlpha(1);
    } else {
        blurBackground_->setEffect(std::nullopt);
        blurBackgroundOverlay_->setAlpha(0);
    }
    if (wasVisible && *wasVisible != *visible) sheet.setNeedsLayout();
}

} // namespace Components
