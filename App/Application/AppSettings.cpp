/*
 * Turns the bundle's information and the environment into one checked settings value. Reading goes
 * on past a fault: the helpers append to a shared problems text, and settings are returned only
 * when it stays empty, so one error can name several faults. The settings file is a separate step
 * that yields a bundle; current reads whatever the main bundle holds and does not apply that file
 * itself.
 */
#include "App/Application/AppSettings.hpp"

#include "Platform/Runtime/FatalError.hpp"
#include "Platform/Runtime/Settings.hpp"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

std::optional<std::string> value(const Foundation::PropertyListDictionary& info, const AppSettings::Environment& environment,
                                 AppSettings::Key key, std::string& problems) {
    // A variable that is set but empty counts as unset, so the bundle's value is used instead.
    if (auto fromEnvironment = environment(key.environment); fromEnvironment && !fromEnvironment->empty())
        return fromEnvironment;
    auto found = info.find(key.info);
    if (found == info.end()) return std::nullopt;
    if (const auto* text = found->second.string()) {
        if (!text->empty()) return *text;
        // Empty text is absent rather than wrong: only a required key turns it into a problem.
        return std::nullopt;
    }
    // A value of another type is a problem even for an optional key, so a default cannot hide it.
    problems += std::string(key.info) + " in Info.json is not a text; ";
    return std::nullopt;
}

std::optional<Foundation::URL> httpsURL(const std::string& text, AppSettings::Key key, std::string& problems) {
    auto url = Foundation::URL::string(text);
    if (url && url->scheme() == "https" && !url->host().value_or("").empty()) return url;
    problems += std::string(key.info) + " (" + key.environment + ") is not an https URL; ";
    return std::nullopt;
}

} // namespace

AppSettings::Environment AppSettings::processEnvironment() { return Runtime::Settings::processEnvironment(); }

tl::expected<AppSettings, std::string> AppSettings::read(const Foundation::PropertyListDictionary& info,
                                                         const Environment& environment) {
    std::string problems;
    // Fills the three URL fields until the backend address is parsed. It never leaves this
    // function: a missing or rejected backend address records a problem, and then no settings are
    // returned.
    const auto placeholder = *Foundation::URL::string("https://localhost");
    AppSettings settings{placeholder, placeholder, placeholder, {}, {}, {}, {}, {}, {}};
    auto required = [&](Key key) {
        auto found = value(info, environment, key, problems);
        if (!found) problems += std::string("missing ") + key.info + " (Info.json) or " + key.environment + "; ";
        return found.value_or("");
    };
    const std::string backend = required(Keys::backendURL);
    settings.backendKestrinKey = required(Keys::kestrinKey);
    // Must follow the backend key's assignment, because that key is the fallback.
    settings.trackingKestrinKey = value(info, environment, Keys::trackingKestrinKey, problems).value_or(settings.backendKestrinKey);
    auto identifier = info.find(Foundation::Bundle::identifierKey);
    // An identifier that is absent or not a text becomes empty here and is reported by the check
    // below.
    settings.qfxID = value(info, environment, Keys::qfxID, problems)
                         .value_or(identifier != info.end() && identifier->second.string() ? *identifier->second.string() : "");
    settings.appStoreID = value(info, environment, Keys::appStoreID, problems).value_or("");
    settings.supportEmail = value(info, environment, Keys::supportEmail, problems).value_or("support@zave.app");
    settings.privacyEmail = value(info, environment, Keys::privacyEmail, problems).value_or("privacy@zave.app");
    if (!backend.empty()) {
        if (auto url = httpsURL(backend, Keys::backendURL, problems)) {
            // The one address fills all three fields first, so the staging and pre-production
            // overrides have to come after it.
            settings.productionBackendURL = *url;
            settings.stagingBackendURL = *url;
            settings.preProductionBackendURL = *url;
        }
    }
    // A malformed override does not quietly fall back to production: httpsURL records a problem
    // and the whole read fails.
    if (auto staging = value(info, environment, Keys::backendStagingURL, problems))
        if (auto url = httpsURL(*staging, Keys::backendStagingURL, problems)) settings.stagingBackendURL = *url;
    if (auto pre = value(info, environment, Keys::backendPreProductionURL, problems))
        if (auto url = httpsURL(*pre, Keys::backendPreProductionURL, problems)) settings.preProductionBackendURL = *url;
    if (settings.qfxID.empty()) problems += "missing ZaveQfxID (Info.json) or ZAVE_QFX_ID, and no bundle identifier; ";
    if (!problems.empty()) {
        // Each problem ends in "; ", so the last two characters are dropped: "a; b; " becomes "a;
        // b".
        problems.resize(problems.size() - 2);
        return tl::unexpected(problems);
    }
    return settings;
}

tl::expected<std::shared_ptr<Foundation::Bundle>, std::string> AppSettings::bundleWithSettingsFile(
    std::shared_ptr<Foundation::Bundle> bundle, const Environment& environment) {
    auto file = environment(settingsFileVariable);
    if (!file || file->empty()) return bundle;
    std::ifstream stream(*file, std::ios::binary);
    if (!stream) return tl::unexpected(std::string(settingsFileVariable) + " names " + *file + ", which cannot be read");
    std::stringstream text;
    text << stream.rdbuf();
    auto overlay = Foundation::PropertyListJSON::decode(text.str());
    if (!overlay)
        return tl::unexpected(std::string(settingsFileVariable) + " names " + *file +
                              ", which is not an information file: " + overlay.error().localizedDescription());
    Foundation::PropertyListDictionary merged = bundle->infoDictionary().value_or(Foundation::PropertyListDictionary{});
    // Keys are replaced whole, not merged inside: a bundle with A=1, B=2 under a file with B=3,
    // C=4 gives A=1, B=3, C=4. The environment variables still win over the result, since value()
    // asks them first.
    for (auto& [key, each] : *overlay) merged.insert_or_assign(key, each);
    return Foundation::Bundle::withInfoDictionary(bundle->bundlePath(), std::move(merged));
}

const AppSettings& AppSettings::current() {
    // The static's initialiser runs once, even with concurrent first callers, so changes to the
    // bundle or environment after the first call are not seen.
    static const AppSettings settings = [] {
        auto bundle = Foundation::Bundle::main();
        auto read = AppSettings::read(bundle->infoDictionary().value_or(Foundation::PropertyListDictionary{}),
                                      processEnvironment());
        if (!read) Runtime::fatalError("The app's settings are incomplete: " + read.error());
        return *read;
    }();
    return settings;
}
