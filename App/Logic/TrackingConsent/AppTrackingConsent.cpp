/*
 * Turns the remote settings into the look and the switches of the consent screens, and decides
 * which legal step comes first at load. The two member functions read the settings from the held
 * state and pass them to the static builders, which therefore also work on settings given
 * directly. legalStepAtLoad stands apart: it reads only the legal state and the consent checks.
 */
#include "App/Logic/TrackingConsent/AppTrackingConsent.hpp"

#include "App/Shared/Components/StyleUtilities.hpp"
#include "Mivell/Sources/Common/Utilities/Logger.hpp"
#include "Mornel/Sources/UIKit/UIColorExtensions.hpp"
#include "Platform/AnalyticsKit/Analytics.hpp"
#include "Tavlo/Sources/Core/TavloManager.hpp"

namespace {

using Components::muliHeavy;
using Components::muliRegular;
using Components::muliSemibold;

// For colours the style cannot do without: a text that does not parse stops the program. The
// settingsCancel colour in style() is parsed directly instead, and a failure there only leaves
// that override unset.
UIKit::UIColor constantColor(const char* hex) {
    auto color = Mornel::colorFromHex(hex);
    if (!color) Runtime::fatalError(std::string("Not a colour: ") + hex);
    return *color;
}

// A missing asset is logged as an error and replaced by an empty image, so the style can still be
// built and shown.
std::shared_ptr<UIKit::UIImage> bannerImage() {
    if (auto image = UIKit::UIImage::named("PrivacyPolicy")) return image;
    Mivell::Logger::log("The image PrivacyPolicy is missing from the app's assets", Mivell::Logger::MivellCategory::legal,
                        Runtime::Log::Level::error);
    return std::make_shared<UIKit::UIImage>();
}

} // namespace

Mivell::TrackingConsentStyle AppTrackingConsent::style(const std::optional<Backend::Settings>& settings) {
    const UIKit::UIColor primary = constantColor("#7659FF");
    const UIKit::UIColor gray = constantColor("#9089AD");
    const double closeAlpha = settings ? settings->privacyBannerCloseButtonAlpha : 1.0;
    Mivell::TrackingConsentStyle::Palette::Overrides overrides;
    overrides.cellTitle = primary;
    overrides.bannerClose = UIKit::UIColor::black().withAlphaComponent(closeAlpha);
    if (auto cancel = Mornel::colorFromHex("#CFCAE8")) overrides.settingsCancel = *cancel;
    overrides.settingsTitle = UIKit::UIColor::black();
    Mivell::TrackingConsentStyle::Palette palette(primary, UIKit::UIColor::white(), UIKit::UIColor::white(), gray, gray,
                                                  UIKit::UIColor::black(), overrides);
    Mivell::TrackingConsentStyle::Fonts fonts(muliRegular(13), muliRegular(15), muliSemibold(13), muliSemibold(15),
                                              muliHeavy(32));
    Mivell::TrackingConsentStyle::Images images(bannerImage());
    return Mivell::TrackingConsentStyle(std::move(palette), std::move(fonts), std::move(images));
}

Mivell::TrackingConsentConfig AppTrackingConsent::config(const std::optional<Backend::Settings>& settings) {
    return {settings ? settings->isTrackingConsentEnabled : false, false, true, true, true};
}

Mivell::TrackingConsentStyle AppTrackingConsent::trackingConsentStyle() const {
    return style(state_->mivell.remoteConfiguration().remoteConfiguration);
}

Mivell::TrackingConsentConfig AppTrackingConsent::trackingConsentConfig() const {
    return config(state_->mivell.remoteConfiguration().remoteConfiguration);
}

std::vector<Mivell::Legal::TrackingConsent::TrackerToRegister> AppTrackingConsent::trackersToRegister(
    const std::string& appName, std::shared_ptr<Tavlo::TavloManager> tavlo) {
    using Info = Mivell::TrackingConsentState::TrackerInfo;
    // The lambda holds its own shared pointer to the client, which keeps the client alive for as
    // long as the registered callback exists.
    return {{Info::inHouseProfiling(appName), [tavlo](bool enabled) { tavlo->setProfilingTrackingConsent(enabled); }},
            {Info::firebaseAnalytics(), [](bool enabled) { AnalyticsKit::Analytics::setAnalyticsCollectionEnabled(enabled); }}};
}

LegalStep legalStepAtLoad(const Mivell::AnyStateWithTrackingConsent& state) {
    const Mivell::LegalState& legal = state.anyMivell().legal();
    const bool needsConsent = Mivell::needsTrackingConsent(state);
    // An unacknowledged policy update counts only while consent is still needed; once consent is
    // settled, it forces nothing.
    const bool forced = needsConsent && Mivell::shouldShowPrivacyPolicyUpdate(state);
    const bool notice = legal.shouldShowPrivacyNoticeUpdate(), terms = legal.shouldShowTermsOfServiceUpdate();
    // The update screen wins over the banner. With consent needed, the policy update pending and
    // neither document changed, forced is true and the result is legalUpdate with isPnUpdate true
    // and isTosUpdate false.
    if (notice || terms || forced) return {LegalStep::Kind::legalUpdate, forced || notice, terms};
    if (needsConsent) return {LegalStep::Kind::privacyBanner, false, false};
    return {};
}
