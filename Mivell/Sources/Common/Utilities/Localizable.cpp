/*
 * Looks up the framework's texts in its resource bundle and fills in their arguments. Each text
 * function hands a key to tr, which finds the bundle, reads the text and passes it on to
 * Lingrel::format. Texts without arguments keep the result in a function-local static, so a later
 * change of language does not reach them; texts with arguments take the whole path again, folder
 * checks included. When no bundle is found, the first text read ends the program.
 */
#include "Mivell/Sources/Common/Utilities/Localizable.hpp"

#include "Mivell/Sources/Common/Utilities/Logger.hpp"
#include "Platform/Lingrel/Lingrel.hpp"

#include <filesystem>
#include <optional>
#include <system_error>

namespace Mivell::Localizable {
namespace {

constexpr const char* table = "Localizable";

// The bundle that holds the framework's code: the framework is linked into
// the program, so it is the main bundle.
std::shared_ptr<Foundation::Bundle> codeBundle() { return Foundation::Bundle::main(); }

// Gives none when the path is missing or is not a folder, so that the caller can go on to its next
// candidate.
std::optional<std::shared_ptr<Foundation::Bundle>> openBundle(const std::filesystem::path& path) {
    std::error_code error;
    // The overload with an error code returns false on a failed check instead of throwing.
    if (!std::filesystem::is_directory(path, error)) return std::nullopt;
    return Foundation::Bundle::atPath(path);
}

// A constant text: looked up at its first read, then kept (thread-safe).
#define MIVELL_CONSTANT_TEXT(function, key)                                   \
    const std::string& function() {                                          \
        static const std::string text = tr(table, key);                      \
        return text;                                                         \
    }

} // namespace

std::shared_ptr<Foundation::Bundle> resourceBundle() {
    const auto code = codeBundle();
    // A folder of this name wins even when a "Mivell_Mivell.bundle" exists too.
    if (auto bundle = openBundle(code->bundlePath() / "MivellResources.bundle")) return *bundle;
    const auto main = Foundation::Bundle::main();
    const std::filesystem::path candidates[] = {main->bundlePath(), code->bundlePath(), main->bundlePath()};
    for (const auto& folder : candidates) {
        // Joined to an empty path, the name would be relative and be searched for in the current
        // working directory.
        if (folder.empty()) continue;
        if (auto bundle = openBundle(folder / "Mivell_Mivell.bundle")) return *bundle;
    }
    // Does not return, which is why no value is needed after the loop.
    Logger::fatal("Missing Mivell Resources Bundle", Logger::MivellCategory::localization);
}

std::string tr(std::string_view tableName, std::string_view key, const std::vector<std::string>& arguments) {
    const std::string text = resourceBundle()->localizedString(key, {}, tableName);
    return Lingrel::format(text, arguments);
}

// Plain digits without grouping, whatever the locale: 1200 gives "1200" and -3 gives "-3".
std::string wholeNumber(std::int64_t value) { return std::to_string(value); }

namespace Calendar {
// The number travels as text: nYears(2) passes the single argument "2".
std::string nYears(std::int64_t years) { return tr(table, "calendar.n_years", {wholeNumber(years)}); }
std::string upToNMonths(std::int64_t months) { return tr(table, "calendar.up_to_n_months", {wholeNumber(months)}); }
} // namespace Calendar

namespace PrivacyBanner {
// Each use defines a function with a static of its own, so the functions called title in different
// namespaces keep separate texts.
MIVELL_CONSTANT_TEXT(acceptAndContinue, "privacy_banner.accept_and_continue")
MIVELL_CONSTANT_TEXT(customize, "privacy_banner.customize")
MIVELL_CONSTANT_TEXT(descriptionWithProfiling, "privacy_banner.description_with_profiling")
MIVELL_CONSTANT_TEXT(title, "privacy_banner.title")
} // namespace PrivacyBanner

namespace PrivacySettings {
MIVELL_CONSTANT_TEXT(accept, "privacy_settings.accept")
MIVELL_CONSTANT_TEXT(close, "privacy_settings.close")
MIVELL_CONSTANT_TEXT(deny, "privacy_settings.deny")
MIVELL_CONSTANT_TEXT(description, "privacy_settings.description")
MIVELL_CONSTANT_TEXT(retention, "privacy_settings.retention")
MIVELL_CONSTANT_TEXT(title, "privacy_settings.title")
namespace Analytics {
MIVELL_CONSTANT_TEXT(subtitle, "privacy_settings.analytics.subtitle")
MIVELL_CONSTANT_TEXT(title, "privacy_settings.analytics.title")
} // namespace Analytics
namespace Profiling {
MIVELL_CONSTANT_TEXT(subtitle, "privacy_settings.profiling.subtitle")
MIVELL_CONSTANT_TEXT(title, "privacy_settings.profiling.title")
} // namespace Profiling
namespace Technical {
MIVELL_CONSTANT_TEXT(subtitle, "privacy_settings.technical.subtitle")
MIVELL_CONSTANT_TEXT(title, "privacy_settings.technical.title")
} // namespace Technical
} // namespace PrivacySettings

namespace Retention {
MIVELL_CONSTANT_TEXT(thirdParty, "retention.third_party")
} // namespace Retention

namespace Trackers {
namespace Analytics::Firebase {
MIVELL_CONSTANT_TEXT(description, "trackers.analytics.firebase.description")
} // namespace Analytics::Firebase
namespace Profiling::Adjust {
MIVELL_CONSTANT_TEXT(description, "trackers.profiling.adjust.description")
} // namespace Profiling::Adjust
namespace Profiling::Qfx {
MIVELL_CONSTANT_TEXT(description, "trackers.profiling.qfx.description")
} // namespace Profiling::Qfx
namespace Profiling::Firebase {
MIVELL_CONSTANT_TEXT(description, "trackers.profiling.firebase.description")
} // namespace Profiling::Firebase
namespace Profiling::Generic {
// Not a constant text: the result depends on the argument, so one kept string would be wrong for
// the next tracker.
std::string description(std::string_view trackerName) {
    return tr(table, "trackers.profiling.generic.description", {std::string(trackerName)});
}
} // namespace Profiling::Generic
} // namespace Trackers

#undef MIVELL_CONSTANT_TEXT

} // namespace Mivell::Localizable
