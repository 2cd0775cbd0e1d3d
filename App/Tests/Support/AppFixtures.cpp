/*
 * Builds the URLs and settings that tests start from; both functions dereference the parse result
 * unchecked, so their argument must give a valid URL.
 */
#include "App/Tests/Support/AppFixtures.hpp"

namespace AppFixtures {

Foundation::URL url(const std::string& path) { return *Foundation::URL::string("https://127.0.0.1:9/" + path); }

Backend::Settings remoteSettings(const std::string& instagramURL) {
    return Backend::Settings{*Foundation::URL::string(instagramURL),
                             true,
                             false,
                             Backend::Settings::RecommendedOnboardingDurationType::computed,
                             1.0,
                             false,
                             Backend::Settings::UserTrackingPopupPosition::afterToS,
                             false};
}

} // namespace AppFixtures
