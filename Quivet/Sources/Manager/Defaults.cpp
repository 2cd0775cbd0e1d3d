/*
 * Supplies the locale, bundle and device details used as default information, and finds the folder
 * for application data. The live classes hold no state: each call asks the platform again, so a
 * change of locale shows at the next read. Bundle values pass through infoText, which turns a
 * missing or non-text entry into no value.
 */
#include "Quivet/Sources/Manager/Defaults.hpp"

#include "Platform/Foundation/System/FileManager.hpp"
#include "Platform/Foundation/Values/Locale.hpp"
#include "Platform/UIKit/Views/UIDevice.hpp"

#include <charconv>

namespace Quivet {
namespace {

class LiveLocale final : public MockableLocale {
public:
    std::optional<std::string> regionCode() const override { return Foundation::Locale::current().regionCode(); }
    std::string identifier() const override { return Foundation::Locale::current().identifier(); }
};

class LiveBundle final : public MockableBundle {
public:
    std::optional<std::string> appVersion() const override {
        auto bundle = Foundation::Bundle::main();
        // The qualifier is needed: a plain appVersion would find this member, which takes no
        // argument, instead of the free function.
        return bundle ? Quivet::appVersion(*bundle) : std::nullopt;
    }
    std::optional<std::int64_t> buildNumber() const override {
        auto bundle = Foundation::Bundle::main();
        return bundle ? Quivet::buildNumber(*bundle) : std::nullopt;
    }
};

class LiveDevice final : public MockableDevice {
public:
    Mornel::PlatformName platformName() const override { return Mornel::platformName(); }
    std::string systemVersion() const override { return UIKit::UIDevice::current().systemVersion(); }
};

// The returned text is a copy, so it does not depend on the lifetime of the looked-up value.
std::optional<std::string> infoText(const Foundation::Bundle& bundle, const char* key) {
    auto value = bundle.objectForInfoDictionaryKey(key);
    if (!value) return std::nullopt;
    if (const auto* text = value->string()) return *text;
    return std::nullopt;
}

} // namespace

std::shared_ptr<const MockableLocale> MockableLocale::autoupdatingCurrent() { return std::make_shared<LiveLocale>(); }
std::shared_ptr<const MockableBundle> MockableBundle::main() { return std::make_shared<LiveBundle>(); }
std::shared_ptr<const MockableDevice> MockableDevice::current() { return std::make_shared<LiveDevice>(); }

std::optional<std::string> appVersion(const Foundation::Bundle& bundle) {
    return infoText(bundle, Foundation::Bundle::shortVersionKey);
}

// Accepts the whole text or nothing: "42" and "+42" give 42, while "", "-", "1.2", " 42" and "--5"
// give no value.
std::optional<std::int64_t> parseBuildNumber(std::string_view text) {
    std::string_view digits = text;
    bool negative = false;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        negative = digits.front() == '-';
        // The sign is taken off because std::from_chars accepts a leading minus but no plus; a
        // minus is put back below.
        digits.remove_prefix(1);
    }
    if (digits.empty()) return std::nullopt;
    for (char c : digits)
        if (c < '0' || c > '9') return std::nullopt;
    // Read with the sign so that the most negative value fits.
    std::string signedText = negative ? "-" : "";
    signedText += digits;
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(signedText.data(), signedText.data() + signedText.size(), value);
    // The characters are known to be digits by now, so what this catches is a number beyond 64
    // bits.
    if (error != std::errc() || end != signedText.data() + signedText.size()) return std::nullopt;
    return value;
}

std::optional<std::int64_t> buildNumber(const Foundation::Bundle& bundle) {
    auto text = infoText(bundle, Foundation::Bundle::versionKey);
    if (!text) return std::nullopt;
    return parseBuildNumber(*text);
}

tl::expected<Foundation::URL, Foundation::Error> applicationSupportURL() {
    return Foundation::FileManager::defaultManager().url(Foundation::SearchPathDirectory::applicationSupportDirectory,
                                                         Foundation::SearchPathDomainMask::userDomainMask, std::nullopt, true);
}

} // namespace Quivet
