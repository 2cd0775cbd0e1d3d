#pragma once

#include "Mivell/Sources/Components/Legal/TrackingConsentConfig.hpp"
#include "Mivell/Sources/Components/Legal/TrackingConsentDispatchables.hpp"
#include "Mivell/Sources/Components/Legal/TrackingConsentStyle.hpp"
#include "Platform/Foundation/Values/URL.hpp"
#include "Platform/Sardel/ModellableView.hpp"
#include "Platform/SardelElements/TextButton.hpp"
#include "Platform/UIKit/Controls/UIButton.hpp"
#include "Platform/UIKit/Views/UIImageView.hpp"
#include "Platform/UIKit/Views/UILabel.hpp"
#include "Platform/UIKit/Lists/UITextView.hpp"

#include <functional>
#include <memory>
#include <optional>

namespace Mivell {

// The banner's local state: what to run once the consent is saved and the
// screens are gone; set once from the route's context.
struct TrackingConsentBannerLocalState {
    TrackingConsentCallback trackingConsentCallback;
};

struct TrackingConsentBannerVM {
    TrackingConsentConfig config;
    TrackingConsentStyle style;
    // None until the backend delivered the privacy notice: the text shows
    // without its link.
    std::optional<Foundation::URL> privacyPolicyURL;

    // The state's switches and style, and the privacy notice's address.
    static TrackingConsentBannerVM make(const AnyStateWithTrackingConsent& state);
    friend bool operator==(const TrackingConsentBannerVM&, const TrackingConsentBannerVM&) = default;
};

// The consent banner: a picture across the top with a close button over it, a
// title, the explanation with its privacy-policy link, and the accept-all and
// customise buttons at the bottom. Every look comes from the model's style.
class TrackingConsentBannerView : public Sardel::ModellableView<TrackingConsentBannerVM> {
public:
    std::shared_ptr<UIKit::UIImageView> header = std::make_shared<UIKit::UIImageView>();
    std::shared_ptr<SardelElements::ImageButton> close = std::make_shared<SardelElements::ImageButton>();
    std::shared_ptr<UIKit::UILabel> title = std::make_shared<UIKit::UILabel>();
    std::shared_ptr<UIKit::UITextView> content = std::make_shared<UIKit::UITextView>();
    std::shared_ptr<UIKit::UIButton> acceptAll = std::make_shared<UIKit::UIButton>();
    std::shared_ptr<UIKit::UIButton> customize = std::make_shared<UIKit::UIButton>();

    std::function<void()> didTapAcceptAll;
    std::function<void()> didTapCustomize;
    std::function<void()> didTapClose;

    void setup() override;
    void update(const std::optional<TrackingConsentBannerVM>& oldModel) override;
    void layoutSubviews() override;
};

} // namespace Mivell
