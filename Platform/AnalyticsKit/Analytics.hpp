#pragma once

#include "Platform/Foundation/Coding/JSONSerialization.hpp"

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

// The outside analytics kit, kept on this machine: nothing is sent anywhere.
// What the kit would collect is written to Library/Application Support/
// AnalyticsKit/Records.jsonl of the sandbox, one JSON object a line with a
// "kind" ("configuration", "event" or "userProperty"), the "time" (seconds
// since 1970) and the app-instance identifier. Collection is off until the app
// switches it on; the switch is kept in Settings.json beside the records, and
// nothing is written while it is off.
namespace AnalyticsKit {

// The kit's app object, made by configure().
class App {
public:
    struct Options {
        std::string appID; // the kit's app identifier: the bundle identifier here
        std::string bundleID;
        friend bool operator==(const Options&, const Options&) = default;
    };

    // Configures the default app from the main bundle. Configuring twice stops
    // the program, as the kit does.
    static void configure();
    // None until configured.
    static std::shared_ptr<App> defaultApp();

    const Options& options() const { return options_; }
    explicit App(Options options) : options_(std::move(options)) {}

private:
    Options options_;
};

class Analytics {
public:
    using Parameters = std::map<std::string, Foundation::AnyJSON>;

    // Names are 1 to 40 letters, digits or underscores, starting with a
    // letter; other names, and anything before configure(), are dropped with
    // a line in the system log.
    static void logEvent(const std::string& name, const std::optional<Parameters>& parameters);
    // No value clears the property.
    static void setUserProperty(const std::optional<std::string>& value, const std::string& name);

    // Safe from any thread.
    static void setAnalyticsCollectionEnabled(bool enabled);
    static bool isAnalyticsCollectionEnabled();

    // The identifier of this installation, made on first use and kept; none
    // while collection is off.
    static std::optional<std::string> appInstanceID();

    static std::filesystem::path recordsPath();
    static std::filesystem::path settingsPath();
};

} // namespace AnalyticsKit
