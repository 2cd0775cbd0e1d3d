/*
 * Turns named text variables into one typed Environment and controls when refused values reach the
 * log. Environment::read asks a Lookup for each variable through a Reader, which gathers a Problem
 * for every refusal, and logs nothing itself. environment() copies the installed record, or reads
 * the process environment afresh when there is none, then passes the problems to a shared
 * ProblemLog that writes only those its last read lacked. The installed record and the log's
 * memory each have their own mutex, while the quiet depth belongs to the thread.
 */
#include "Platform/Runtime/Settings.hpp"

#include "Platform/Runtime/RawTextTable.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <utility>

namespace Runtime::Settings {

namespace {

// Matching is exact, capitals included. Environment::read lists the same texts by hand in its
// refusal messages, so a new case has to be added there too.
constexpr std::pair<TrackingAuthorization, std::string_view> trackingTexts[] = {
    {TrackingAuthorization::notDetermined, "notDetermined"},
    {TrackingAuthorization::restricted, "restricted"},
    {TrackingAuthorization::denied, "denied"},
    {TrackingAuthorization::authorized, "authorized"}};

constexpr std::pair<NotificationAuthorization, std::string_view> notificationTexts[] = {
    {NotificationAuthorization::notDetermined, "notDetermined"},
    {NotificationAuthorization::denied, "denied"},
    {NotificationAuthorization::authorized, "authorized"},
    {NotificationAuthorization::provisional, "provisional"},
    {NotificationAuthorization::ephemeral, "ephemeral"}};

constexpr std::pair<DeviceIdiom, std::string_view> idiomTexts[] = {{DeviceIdiom::phone, "phone"},
                                                                   {DeviceIdiom::pad, "pad"}};

constexpr std::size_t megabyte = std::size_t(1) << 20;

// Takes the text only when all of it is a number that fits the type: from_chars skips no spaces
// and takes no "+", "64MB" stops before the end, and an empty text or an overflow is an error. An
// unsigned type refuses "-1" as well.
template <class Number>
std::optional<Number> wholeNumber(std::string_view text) {
    Number number{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return number;
}

// A decimal number without exponent, finite and above zero.
std::optional<double> positiveDecimal(std::string_view text) {
    double number = 0;
    // The fixed format stops at the "e" of "1e3", which the end check then refuses. It still reads
    // "inf" and "nan", hence the isfinite test; NaN would pass `number <= 0`.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number, std::chars_format::fixed);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || !std::isfinite(number) || number <= 0)
        return std::nullopt;
    return number;
}

// An absolute URL: a scheme, "://" and a host.
bool absoluteURL(std::string_view text) {
    const auto colon = text.find("://");
    if (colon == std::string_view::npos || colon == 0) return false;
    const auto isAlpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (!isAlpha(text[0])) return false;
    for (char c : text.substr(0, colon))
        if (!isAlpha(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return false;
    const auto rest = text.substr(colon + 3);
    const auto hostEnd = rest.find_first_of("/?#");
    if (rest.substr(0, hostEnd).empty()) return false;
    // Spaces, control characters and bytes outside ASCII must come percent-encoded; the cast
    // compares bytes as 0 to 255.
    for (char c : text)
        if (static_cast<unsigned char>(c) <= ' ' || static_cast<unsigned char>(c) >= 0x7f) return false;
    return true;
}

// Reads one variable after another, keeping what each refuses.
struct Reader {
    // Held by reference, so the Reader must not outlive the lookup passed to Environment::read.
    const Lookup& lookup;
    std::vector<Problem> problems;

    // The variable's text; an empty one is unset.
    std::optional<std::string> text(const char* name) const {
        auto value = lookup(name);
        if (value && value->empty()) return std::nullopt;
        return value;
    }
    // Only records the problem. `used` is a promise to the user, so the caller must leave the
    // field with the value it describes.
    void refuse(const char* name, const std::string& value, std::string_view allowed, std::string_view used,
                bool stopsLaunch = false) {
        problems.push_back({name, value, wrongValueMessage(name, "the environment", value, allowed, used), stopsLaunch});
    }

    // Zero, negative, malformed and overflowing values all fall back to the default with a
    // problem; an unset variable does so without one.
    std::int64_t byteCount(const char* name) {
        const auto value = text(name);
        if (!value) return defaultMaximumBytes;
        if (auto bytes = wholeNumber<std::int64_t>(*value); bytes && *bytes > 0) return *bytes;
        refuse(name, *value, "a positive number of bytes",
               "the default of " + std::to_string(defaultMaximumBytes) + " bytes is kept");
        return defaultMaximumBytes;
    }

    // An unset endpoint passes through as nothing, without a problem. A refused one is marked as
    // stopping the launch, yet reading goes on, so later refusals are gathered too.
    std::optional<std::string> endpoint(const char* name) {
        auto value = text(name);
        if (!value || absoluteURL(*value)) return value;
        refuse(name, *value, "the URLs with a scheme and a host", "the app stops", true);
        return std::nullopt;
    }
};

} // namespace

std::string_view toString(TrackingAuthorization value) { return toRawText(trackingTexts, value); }
std::optional<TrackingAuthorization> trackingAuthorizationFromString(std::string_view text) {
    return fromRawText(trackingTexts, text);
}
std::string_view toString(NotificationAuthorization value) { return toRawText(notificationTexts, value); }
std::optional<NotificationAuthorization> notificationAuthorizationFromString(std::string_view text) {
    return fromRawText(notificationTexts, text);
}

// Asks getenv at every call and copies the text, since a later change of the environment may
// overwrite getenv's storage. Unset gives nothing and set but empty gives an empty string, a
// difference the log level depends on.
Lookup processEnvironment() {
    return [](const char* name) -> std::optional<std::string> {
        const char* text = std::getenv(name);
        if (!text) return std::nullopt;
        return std::string(text);
    };
}

// Fields start with their defaults and are overwritten only by accepted values, except where a
// branch sets a fallback itself. The order of the blocks is the order of the problems, which
// follows the fields of the record.
Environment Environment::read(const Lookup& lookup) {
    Reader reader{lookup, {}};
    Environment settings;
    auto path = [&](const char* name) -> std::optional<std::filesystem::path> {
        if (auto value = reader.text(name)) return std::filesystem::path(*value);
        return std::nullopt;
    };
    settings.home = path("ZAVE_HOME");
    settings.dataHome = path("XDG_DATA_HOME");
    settings.userHome = path("HOME");

    // Set but empty is a wrong level.
    if (const auto level = lookup("ZAVE_LOG_LEVEL")) {
        std::optional<Log::Level> known;
        // Accepts "notice" whatever text Log::toString gives that level; the loop takes the texts
        // toString does give.
        if (*level == "notice") known = Log::Level::notice;
        for (Log::Level each : {Log::Level::debug, Log::Level::info, Log::Level::notice, Log::Level::error, Log::Level::fault})
            if (*level == Log::toString(each)) known = each;
        if (known) settings.logLevel = *known;
        else reader.refuse("ZAVE_LOG_LEVEL", *level, "debug, info, notice, default, error, fault", "error is used");
    }

    if (const auto urls = reader.text("ZAVE_OPEN_URLS")) {
        if (*urls == "desktop") settings.opensURLsOnDesktop = true;
        else reader.refuse("ZAVE_OPEN_URLS", *urls, "desktop or empty", "links and mail stay in the app");
    }

    settings.extraCAFile = path("ZAVE_EXTRA_CA_FILE");
    settings.maximumResponseBodyBytes = reader.byteCount("ZAVE_MAXIMUM_RESPONSE_BODY_BYTES");
    settings.maximumContentFileBytes = reader.byteCount("ZAVE_MAXIMUM_CONTENT_FILE_BYTES");

    // The assignment inside the condition is intended: the first variable with a text ends the
    // loop. An empty LC_ALL therefore lets LC_TIME decide, and with none set the locale stays
    // nothing.
    for (const char* name : {"LC_ALL", "LC_TIME", "LANG"})
        if ((settings.locale = reader.text(name))) break;
    if (const auto languages = reader.text("LANGUAGE")) {
        std::stringstream list(*languages);
        // Empty parts are skipped, so "de::en" gives "de" and "en".
        for (std::string language; std::getline(list, language, ':');)
            if (!language.empty()) settings.languages.push_back(language);
    }

    if (const auto value = reader.text("ZAVE_NOTIFICATION_AUTHORIZATION")) {
        settings.notificationAuthorization = notificationAuthorizationFromString(*value);
        if (!settings.notificationAuthorization) {
            // A refused value still presets an answer here, unlike tracking below, where a refused
            // value leaves the field unset.
            settings.notificationAuthorization = NotificationAuthorization::notDetermined;
            reader.refuse("ZAVE_NOTIFICATION_AUTHORIZATION", *value,
                          "notDetermined, denied, authorized, provisional, ephemeral", "notDetermined is used");
        }
    }
    if (const auto value = reader.text("ZAVE_TRACKING_AUTHORIZATION")) {
        settings.trackingAuthorization = trackingAuthorizationFromString(*value);
        if (!settings.trackingAuthorization)
            reader.refuse("ZAVE_TRACKING_AUTHORIZATION", *value, "notDetermined, restricted, denied, authorized",
                          "it is ignored");
    }

    if (const auto value = reader.text("ZAVE_AUDIO_SESSION_FAILURE")) {
        std::stringstream list(*value);
        // Each item is judged alone: "category,other" sets the category failure and refuses only
        // "other". The problem holds that item, not the whole list.
        for (std::string item; std::getline(list, item, ',');) {
            if (item == "category") settings.audioSessionFailures.category = true;
            else if (item == "activation") settings.audioSessionFailures.activation = true;
            else if (!item.empty())
                reader.refuse("ZAVE_AUDIO_SESSION_FAILURE", item, "category, activation", "the item is ignored");
        }
    }

    if (const auto value = reader.text("ZAVE_CAN_SEND_MAIL")) {
        if (*value == "1" || *value == "true" || *value == "yes") {
            settings.canSendMail = true;
        } else {
            // Three outcomes: unset leaves the field empty, a known word sets it, and an unknown
            // word counts as no but is also refused.
            settings.canSendMail = false;
            if (*value != "0" && *value != "false" && *value != "no")
                reader.refuse("ZAVE_CAN_SEND_MAIL", *value, "1, true, yes, 0, false, no", "mail cannot be sent");
        }
    }

    settings.osVersion = reader.text("ZAVE_OS_VERSION");
    if (const auto value = reader.text("ZAVE_DEVICE_IDIOM")) {
        if (auto idiom = fromRawText(idiomTexts, *value)) settings.deviceIdiom = *idiom;
        else reader.refuse("ZAVE_DEVICE_IDIOM", *value, "phone, pad", "phone is used");
    }

    if (auto country = reader.text("ZAVE_STOREFRONT_COUNTRY")) {
        if (isCountryCode(*country)) settings.storefrontCountry = std::move(country);
        else reader.refuse("ZAVE_STOREFRONT_COUNTRY", *country, "three capital letters", "it is ignored");
    }
    settings.storefrontIdentifier = reader.text("ZAVE_STOREFRONT_ID");

    settings.eventsProductionEndpoint = reader.endpoint("TAVLO_PRODUCTION_ENDPOINT");
    settings.eventsStagingEndpoint = reader.endpoint("TAVLO_STAGING_ENDPOINT");

    if (const auto value = reader.text("ZAVE_MEDIA_CLOCK_RATE")) {
        if (auto rate = positiveDecimal(*value)) {
            settings.mediaClockRate = *rate;
        } else {
            // Written out by hand because the allowed values are a range, which the "none of"
            // wording does not suit. The final true marks the value as stopping the launch.
            reader.problems.push_back({"ZAVE_MEDIA_CLOCK_RATE", *value,
                                       "ZAVE_MEDIA_CLOCK_RATE must be a positive number (1 plays media in real time), "
                                       "not \"" + *value + "\".",
                                       true});
        }
    }

    if (const auto value = reader.text("ZAVE_MEMORY_WARNING_MB")) {
        auto megabytes = wholeNumber<std::uint64_t>(*value);
        // The bound keeps the megabytes times 2^20 within size_t; with 64 bits the largest
        // accepted value is 2^44 - 1. Zero passes and means no warnings.
        if (megabytes && *megabytes <= SIZE_MAX / megabyte) {
            settings.memoryWarningMegabytes = *megabytes;
        } else {
            reader.refuse("ZAVE_MEMORY_WARNING_MB", *value, "a whole number of megabytes (0: no memory warnings)",
                          "the default of " + std::to_string(defaultMemoryWarningMegabytes) + " MB is kept");
        }
    }

    // Must come after the last refusal, since it empties the reader's list.
    settings.problems = std::move(reader.problems);
    return settings;
}

namespace {

// The mutex guards the pointer only. The record behind it is const, so a reader holding its own
// shared_ptr can copy it without the lock.
struct Installed {
    std::mutex mutex;
    std::shared_ptr<const Environment> settings;
};
Installed& installed() {
    static Installed shared;
    return shared;
}

ProblemLog& environmentLog() {
    static ProblemLog log;
    return log;
}

// A depth rather than a flag, so that when scopes nest, the end of the inner one does not end the
// quiet of the outer.
thread_local int quietDepth = 0;

} // namespace

// Compares setting and value with the previous call's and then replaces that memory. A bad value
// logged once stays silent while it is read again; after one read without it, the same value is
// logged anew. A changed value counts as new.
void ProblemLog::logNew(const std::vector<Problem>& problems) {
    std::vector<const Problem*> fresh;
    {
        std::lock_guard lock(mutex_);
        std::vector<std::pair<std::string, std::string>> current;
        for (const auto& problem : problems) {
            std::pair<std::string, std::string> key{problem.setting, problem.value};
            if (std::find(seen_.begin(), seen_.end(), key) == seen_.end()) fresh.push_back(&problem);
            current.push_back(std::move(key));
        }
        seen_ = std::move(current);
    }
    // Written after the lock is released, because writing a line can itself read the settings. The
    // memory is already replaced by then, so a nested read of the same problems finds nothing new.
    for (const auto* problem : fresh) Log::write(Log::Level::error, "Zave", "Settings", problem->message);
}

Environment environment() {
    std::shared_ptr<const Environment> settings;
    {
        auto& shared = installed();
        std::lock_guard lock(shared.mutex);
        settings = shared.settings;
    }
    // An installed record brings its problems along, so they are logged at the first call that is
    // not quiet.
    Environment read = settings ? *settings : Environment::read(processEnvironment());
    // A quiet read skips the log altogether and leaves its memory untouched, which is why a later
    // read still reports the problem.
    if (quietDepth == 0) environmentLog().logNew(read.problems);
    return read;
}

// Replacing the record does not disturb a caller still copying the old one: its shared_ptr keeps
// that alive. Without a value the pointer becomes null, which sends environment() back to the
// process variables.
void install(std::optional<Environment> settings) {
    auto& shared = installed();
    std::lock_guard lock(shared.mutex);
    shared.settings = settings ? std::make_shared<const Environment>(std::move(*settings)) : nullptr;
}

QuietScope::QuietScope() { ++quietDepth; }
QuietScope::~QuietScope() { --quietDepth; }

bool isCountryCode(std::string_view text) {
    if (text.size() != 3) return false;
    for (char c : text)
        if (c < 'A' || c > 'Z') return false;
    return true;
}

// For ZAVE_DEVICE_IDIOM set to "tv" this gives: ZAVE_DEVICE_IDIOM in the environment is "tv",
// which is none of phone, pad; phone is used.
std::string wrongValueMessage(std::string_view setting, std::string_view source, std::optional<std::string_view> value,
                              std::string_view allowed, std::string_view used) {
    std::string message(setting);
    message.append(" in ").append(source).append(" is ");
    if (value) message.append("\"").append(*value).append("\"");
    else message.append("not a text");
    message.append(", which is none of ");
    message.append(allowed).append("; ").append(used);
    return message;
}

// Goes straight to the log without a ProblemLog, so every call writes a line; a caller that reads
// repeatedly has to limit the repeats itself.
void reportWrongValue(std::string_view setting, std::string_view source, std::optional<std::string_view> value,
                      std::string_view allowed, std::string_view used) {
    Log::write(Log::Level::error, "Zave", "Settings", wrongValueMessage(setting, source, value, allowed, used));
}

} // namespace Runtime::Settings
