#include "Platform/Runtime/Settings.hpp"

#include "Platform/Runtime/Log.hpp"

#include <charconv>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>

namespace Runtime::Settings {

Lookup processEnvironment() {
    return [](const char* name) -> std::optional<std::string> {
        const char* text = std::getenv(name);
        if (!text) return std::nullopt;
        return std::string(text);
    };
}

Environment Environment::read(const Lookup& lookup) {
    auto text = [&](const char* name) -> std::optional<std::string> {
        auto value = lookup(name);
        if (value && value->empty()) return std::nullopt;
        return value;
    };
    Environment settings;
    settings.home = text("ZAVE_HOME");
    settings.dataHome = text("XDG_DATA_HOME");
    settings.userHome = text("HOME");
    settings.logLevel = lookup("ZAVE_LOG_LEVEL");  // set but empty is a wrong level, reported
    settings.openURLs = text("ZAVE_OPEN_URLS");
    settings.extraCAFile = text("ZAVE_EXTRA_CA_FILE");
    settings.maximumResponseBodyBytes = text("ZAVE_MAXIMUM_RESPONSE_BODY_BYTES");
    settings.maximumContentFileBytes = text("ZAVE_MAXIMUM_CONTENT_FILE_BYTES");
    for (const char* name : {"LC_ALL", "LC_TIME", "LANG"})
        if ((settings.locale = text(name))) break;
    settings.languages = text("LANGUAGE");
    settings.notificationAuthorization = text("ZAVE_NOTIFICATION_AUTHORIZATION");
    settings.trackingAuthorization = text("ZAVE_TRACKING_AUTHORIZATION");
    settings.audioSessionFailure = text("ZAVE_AUDIO_SESSION_FAILURE");
    settings.canSendMail = text("ZAVE_CAN_SEND_MAIL");
    settings.osVersion = text("ZAVE_OS_VERSION");
    settings.deviceIdiom = text("ZAVE_DEVICE_IDIOM");
    settings.storefrontCountry = text("ZAVE_STOREFRONT_COUNTRY");
    settings.storefrontIdentifier = text("ZAVE_STOREFRONT_ID");
    settings.eventsProductionEndpoint = text("TAVLO_PRODUCTION_ENDPOINT");
    settings.eventsStagingEndpoint = text("TAVLO_STAGING_ENDPOINT");
    settings.mediaClockRate = text("ZAVE_MEDIA_CLOCK_RATE");
    settings.memoryWarningMegabytes = text("ZAVE_MEMORY_WARNING_MB");
    return settings;
}

namespace {
struct Installed {
    std::mutex mutex;
    std::shared_ptr<const Environment> settings;
};
Installed& installed() {
    static Installed shared;
    return shared;
}
} // namespace

Environment environment() {
    {
        auto& shared = installed();
        std::lock_guard lock(shared.mutex);
        if (shared.settings) return *shared.settings;
    }
    return Environment::read(processEnvironment());
}

void install(std::optional<Environment> settings) {
    auto& shared = installed();
    std::lock_guard lock(shared.mutex);
    shared.settings = settings ? std::make_shared<const Environment>(std::move(*settings)) : nullptr;
}

void reportWrongValue(std::string_view setting, std::string_view source, std::optional<std::string_view> value,
                      std::string_view allowed, std::string_view used) {
    std::string message(setting);
    message.append(" in ").append(source).append(" is ");
    if (value) message.append("\"").append(*value).append("\"");
    else message.append("not a text");
    message.append(", which is none of ");
    message.append(allowed).append("; ").append(used);
    Log::write(Log::Level::error, "Zave", "Settings", message);
}

bool opensURLsOnDesktop() {
    const auto value = environment().openURLs;
    if (!value) return false;
    if (*value == "desktop") return true;
    reportWrongValue("ZAVE_OPEN_URLS", "the environment", *value, "desktop or empty",
                     "links and mail stay in the app");
    return false;
}

std::int64_t positiveByteCount(std::string_view variable, const std::optional<std::string>& value, std::int64_t fallback) {
    if (!value || value->empty()) return fallback;
    const std::string_view text(*value);
    std::int64_t bytes = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), bytes);
    if (error == std::errc() && end == text.data() + text.size() && bytes > 0) return bytes;
    reportWrongValue(variable, "the environment", text, "a positive number of bytes",
                     "the default of " + std::to_string(fallback) + " bytes is kept");
    return fallback;
}

} // namespace Runtime::Settings
