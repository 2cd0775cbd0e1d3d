#pragma once

#include "Platform/Runtime/Log.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The settings the app takes from its environment, read and checked in one
// place into typed values. A value that is none of those allowed is never
// passed over in silence: it is refused with an error naming the setting, the
// value and what is used instead, logged once when it is first read.
namespace Runtime::Settings {

// A reader of named settings: the process environment at launch, a table in tests.
using Lookup = std::function<std::optional<std::string>(const char* name)>;
// The one reader of the process environment.
Lookup processEnvironment();

// A refused value: the setting, its text and the error that names both.
struct Problem {
    std::string setting;
    std::string value;
    std::string message;
    // The value cannot be worked around: the launch ends with the message.
    bool stopsLaunch = false;
    bool operator==(const Problem&) const = default;
};

// The answers a permission setting may preset.
enum class TrackingAuthorization { notDetermined, restricted, denied, authorized };
enum class NotificationAuthorization { notDetermined, denied, authorized, provisional, ephemeral };
std::string_view toString(TrackingAuthorization value);
std::optional<TrackingAuthorization> trackingAuthorizationFromString(std::string_view text);
std::string_view toString(NotificationAuthorization value);
std::optional<NotificationAuthorization> notificationAuthorizationFromString(std::string_view text);

enum class DeviceIdiom { phone, pad };

// The audio-session calls made to fail (ZAVE_AUDIO_SESSION_FAILURE).
struct AudioSessionFailures {
    bool category = false;
    bool activation = false;
    bool operator==(const AudioSessionFailures&) const = default;
};

inline constexpr std::int64_t defaultMaximumBytes = 64 * 1024 * 1024;
inline constexpr std::uint64_t defaultMemoryWarningMegabytes = 320;

// Every setting the program takes from its environment, read in one place.
// A variable that is unset or empty gives the default (the log level only
// when unset: an empty level is refused); a refused value gives what its
// problem says is used instead.
struct Environment {
    std::optional<std::filesystem::path> home;            // ZAVE_HOME: the sandbox root
    std::optional<std::filesystem::path> dataHome;        // XDG_DATA_HOME
    std::optional<std::filesystem::path> userHome;        // HOME
    Log::Level logLevel = Log::Level::error;              // ZAVE_LOG_LEVEL
    bool opensURLsOnDesktop = false;                      // ZAVE_OPEN_URLS=desktop
    std::optional<std::filesystem::path> extraCAFile;     // ZAVE_EXTRA_CA_FILE
    std::int64_t maximumResponseBodyBytes = defaultMaximumBytes;  // ZAVE_MAXIMUM_RESPONSE_BODY_BYTES
    std::int64_t maximumContentFileBytes = defaultMaximumBytes;   // ZAVE_MAXIMUM_CONTENT_FILE_BYTES
    std::optional<std::string> locale;                    // the first of LC_ALL, LC_TIME, LANG
    std::vector<std::string> languages;                   // LANGUAGE, in order
    std::optional<NotificationAuthorization> notificationAuthorization;  // ZAVE_NOTIFICATION_AUTHORIZATION
    std::optional<TrackingAuthorization> trackingAuthorization;          // ZAVE_TRACKING_AUTHORIZATION
    AudioSessionFailures audioSessionFailures;            // ZAVE_AUDIO_SESSION_FAILURE
    std::optional<bool> canSendMail;                      // ZAVE_CAN_SEND_MAIL
    std::optional<std::string> osVersion;                 // ZAVE_OS_VERSION
    DeviceIdiom deviceIdiom = DeviceIdiom::phone;         // ZAVE_DEVICE_IDIOM
    std::optional<std::string> storefrontCountry;         // ZAVE_STOREFRONT_COUNTRY: three capital letters
    std::optional<std::string> storefrontIdentifier;      // ZAVE_STOREFRONT_ID
    std::optional<std::string> eventsProductionEndpoint;  // TAVLO_PRODUCTION_ENDPOINT: a URL with a scheme and a host
    std::optional<std::string> eventsStagingEndpoint;     // TAVLO_STAGING_ENDPOINT: as above
    double mediaClockRate = 1;                            // ZAVE_MEDIA_CLOCK_RATE: a positive decimal number
    std::uint64_t memoryWarningMegabytes = defaultMemoryWarningMegabytes;  // ZAVE_MEMORY_WARNING_MB (0: none)

    // The values refused, in the order of the fields.
    std::vector<Problem> problems;

    static Environment read(const Lookup& lookup);
};

// The settings of this process: the record the launch installed, else (tests,
// tools) the process environment as it is at the call, so that a test that
// sets a variable steers the layer that reads it. A refused value is logged
// the first time it is read (again only after it was gone).
Environment environment();
// Installs the record every later `environment()` answers (the launch, once,
// before any thread starts); none goes back to the process environment.
void install(std::optional<Environment> settings);

// The problems one source of settings had at its last read, so that each is
// logged once: `logNew` logs those the last read did not have.
class ProblemLog {
public:
    void logNew(const std::vector<Problem>& problems);

private:
    std::mutex mutex_;
    std::vector<std::pair<std::string, std::string>> seen_;
};

// While one lives, `environment()` on this thread logs nothing (the log
// itself reads the settings while it writes a line); what it held back is
// logged by a later read.
class QuietScope {
public:
    QuietScope();
    ~QuietScope();
    QuietScope(const QuietScope&) = delete;
    QuietScope& operator=(const QuietScope&) = delete;
};

// Logs `<setting> in <source> is "<value>", which is none of <allowed>; <used>`
// (no value: `is not a text`).
void reportWrongValue(std::string_view setting, std::string_view source, std::optional<std::string_view> value,
                      std::string_view allowed, std::string_view used);
// Whether `text` is a store front's country code: three capital letters.
bool isCountryCode(std::string_view text);

// The text reportWrongValue logs.
std::string wrongValueMessage(std::string_view setting, std::string_view source, std::optional<std::string_view> value,
                              std::string_view allowed, std::string_view used);

} // namespace Runtime::Settings
