#pragma once

#include "Platform/Foundation/System/Bundle.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The framework's own texts: the consent banner, the privacy settings and the
// tracker catalogue. They live only in the string table "Localizable" of the
// framework's resource bundle, never with a default in the code.
namespace Mivell::Localizable {

// Exists so that the bundle holding the framework's code can be asked for.
class BundleFinder {};

// The framework's resource bundle: "MivellResources.bundle" inside the bundle
// of the framework's code, else "Mivell_Mivell.bundle" in the main bundle's
// resource folder, the code bundle's resource folder or the main bundle's own
// folder, in that order. Searched again on every call. None found stops the
// program with "Missing Mivell Resources Bundle".
std::shared_ptr<Foundation::Bundle> resourceBundle();

// The text of `key` in `table` of the resource bundle for the device's
// language (the key itself when the table lacks it), with its "%@" / "%N@"
// placeholders filled literally from `arguments` ("%%" is a percent sign).
// Table texts are never read as printf formats.
std::string tr(std::string_view table, std::string_view key, const std::vector<std::string>& arguments = {});

// The whole number as the texts show it.
std::string wholeNumber(std::int64_t value);

// Constant texts are looked up once per process, at their first read, and
// kept; texts with arguments are looked up on every call.
namespace Calendar {
std::string nYears(std::int64_t years);              // "calendar.n_years"
std::string upToNMonths(std::int64_t months);        // "calendar.up_to_n_months"
} // namespace Calendar

namespace PrivacyBanner {
const std::string& acceptAndContinue();              // "privacy_banner.accept_and_continue"
const std::string& customize();                      // "privacy_banner.customize"
const std::string& descriptionWithProfiling();       // "privacy_banner.description_with_profiling"
const std::string& title();                          // "privacy_banner.title"
} // namespace PrivacyBanner

namespace PrivacySettings {
const std::string& accept();                         // "privacy_settings.accept"
const std::string& close();                          // "privacy_settings.close"
const std::string& deny();                           // "privacy_settings.deny"
const std::string& description();                    // "privacy_settings.description"
const std::string& retention();                      // "privacy_settings.retention"
const std::string& title();                          // "privacy_settings.title"
namespace Analytics {
const std::string& subtitle();                       // "privacy_settings.analytics.subtitle"
const std::string& title();                          // "privacy_settings.analytics.title"
} // namespace Analytics
namespace Profiling {
const std::string& subtitle();                       // "privacy_settings.profiling.subtitle"
const std::string& title();                          // "privacy_settings.profiling.title"
} // namespace Profiling
namespace Technical {
const std::string& subtitle();                       // "privacy_settings.technical.subtitle"
const std::string& title();                          // "privacy_settings.technical.title"
} // namespace Technical
} // namespace PrivacySettings

namespace Retention {
const std::string& thirdParty();                     // "retention.third_party"
} // namespace Retention

namespace Trackers {
namespace Analytics::Firebase {
const std::string& description();                    // "trackers.analytics.firebase.description"
} // namespace Analytics::Firebase
namespace Profiling::Adjust {
const std::string& description();                    // "trackers.profiling.adjust.description"
} // namespace Profiling::Adjust
namespace Profiling::Qfx {
const std::string& description();                    // "trackers.profiling.qfx.description"
} // namespace Profiling::Qfx
namespace Profiling::Firebase {
const std::string& description();                    // "trackers.profiling.firebase.description"
} // namespace Profiling::Firebase
namespace Profiling::Generic {
std::string description(std::string_view trackerName); // "trackers.profiling.generic.description"
} // namespace Profiling::Generic
} // namespace Trackers

} // namespace Mivell::Localizable
