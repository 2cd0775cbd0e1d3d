#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// Reading the settings the app takes from its environment. A value that is
// none of those allowed is never passed over in silence: it is logged as an
// error naming the setting, the value and what is used instead.
namespace Runtime::Settings {

// A reader of named settings: the process environment at launch, a table in tests.
using Lookup = std::function<std::optional<std::string>(const char* name)>;
// The one reader of the process environment.
Lookup processEnvironment();

// Every setting the program takes from its environment, read in one place.
// A field is empty when its variable is unset or empty (the log level only
// when unset); the layer that uses it checks and reports its value.
struct Environment {
    std::optional<std::string> home;                      // ZAVE_HOME: the sandbox root
    std::optional<std::string> dataHome;                  // XDG_DATA_HOME
    std::optional<std::string> userHome;                  // HOME
    std::optional<std::string> logLevel;                  // ZAVE_LOG_LEVEL (kept when empty)
    std::optional<std::string> openURLs;                  // ZAVE_OPEN_URLS
    std::optional<std::string> extraCAFile;               // ZAVE_EXTRA_CA_FILE
    std::optional<std::string> maximumResponseBodyBytes;  // ZAVE_MAXIMUM_RESPONSE_BODY_BYTES
    std::optional<std::string> maximumContentFileBytes;   // ZAVE_MAXIMUM_CONTENT_FILE_BYTES
    std::optional<std::string> locale;                    // the first of LC_ALL, LC_TIME, LANG
    std::optional<std::string> languages;                 // LANGUAGE
    std::optional<std::string> notificationAuthorization; // ZAVE_NOTIFICATION_AUTHORIZATION
    std::optional<std::string> trackingAuthorization;     // ZAVE_TRACKING_AUTHORIZATION
    std::optional<std::string> audioSessionFailure;       // ZAVE_AUDIO_SESSION_FAILURE
    std::optional<std::string> canSendMail;               // ZAVE_CAN_SEND_MAIL
    std::optional<std::string> osVersion;                 // ZAVE_OS_VERSION
    std::optional<std::string> deviceIdiom;               // ZAVE_DEVICE_IDIOM
    std::optional<std::string> storefrontCountry;         // ZAVE_STOREFRONT_COUNTRY
    std::optional<std::string> storefrontIdentifier;      // ZAVE_STOREFRONT_ID
    std::optional<std::string> eventsProductionEndpoint;  // TAVLO_PRODUCTION_ENDPOINT
    std::optional<std::string> eventsStagingEndpoint;     // TAVLO_STAGING_ENDPOINT
    std::optional<std::string> mediaClockRate;            // ZAVE_MEDIA_CLOCK_RATE
    std::optional<std::string> memoryWarningMegabytes;    // ZAVE_MEMORY_WARNING_MB

    static Environment read(const Lookup& lookup);
};

// The settings of this process: the record the launch installed, else (tests,
// tools) the process environment as it is at the call, so that a test that
// sets a variable steers the layer that reads it.
Environment environment();
// Installs the record every later `environment()` answers (the launch, once,
// before any thread starts); none goes back to the process environment.
void install(std::optional<Environment> settings);

// Logs `<setting> in <source> is "<value>", which is none of <allowed>; <used>`
// (no value: `is not a text`).
void reportWrongValue(std::string_view setting, std::string_view source, std::optional<std::string_view> value,
                      std::string_view allowed, std::string_view used);

// ZAVE_OPEN_URLS: "desktop" hands links and mail to the desktop's opener;
// unset or empty keeps them in the app. Another value is reported and read
// as unset.
bool opensURLsOnDesktop();

// A size setting `variable` of the environment with its `value`: a positive
// whole number of bytes. None gives `fallback`; another value is reported and
// gives `fallback`.
std::int64_t positiveByteCount(std::string_view variable, const std::optional<std::string>& value, std::int64_t fallback);

} // namespace Runtime::Settings
