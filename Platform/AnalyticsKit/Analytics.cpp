#include "Platform/AnalyticsKit/Analytics.hpp"

#include "Platform/Foundation/System/Bundle.hpp"
#include "Platform/Foundation/Values/Date.hpp"
#include "Platform/Foundation/System/FileManager.hpp"
#include "Platform/Foundation/Values/UUID.hpp"
#include "Platform/Runtime/FatalError.hpp"
#include "Platform/Runtime/Log.hpp"
#include "Platform/Runtime/Sandbox.hpp"

#include <nlohmann/json.hpp>

#include <cctype>
#include <fstream>
#include <mutex>
#include <sstream>

namespace AnalyticsKit {
namespace {

using nlohmann::json;

std::mutex mutex;
std::shared_ptr<App> defaultAppObject;

void log(Runtime::Log::Level level, const std::string& message) {
    Runtime::Log::write(level, "AnalyticsKit", "analytics", message);
}

struct Settings {
    bool collectionEnabled = false;
    std::optional<std::string> appInstanceID;
};

Settings readSettings() {
    Settings settings;
    std::ifstream in(Analytics::settingsPath());
    if (!in) return settings;
    std::stringstream text;
    text << in.rdbuf();
    auto document = json::parse(text.str(), nullptr, false);
    if (!document.is_object()) {
        log(Runtime::Log::Level::error, "Unreadable analytics settings; collection stays off");
        return settings;
    }
    if (auto it = document.find("collectionEnabled"); it != document.end() && it->is_boolean())
        settings.collectionEnabled = it->get<bool>();
    if (auto it = document.find("appInstanceID"); it != document.end() && it->is_string())
        settings.appInstanceID = it->get<std::string>();
    return settings;
}

void writeSettings(const Settings& settings) {
    json document = {{"collectionEnabled", settings.collectionEnabled},
                     {"appInstanceID", settings.appInstanceID ? json(*settings.appInstanceID) : json(nullptr)}};
    auto path = Analytics::settingsPath();
    std::error_code ec;
    ec = Runtime::Sandbox::createPrivateDirectories(path.parent_path());
    std::string text = document.dump();
    auto written = Foundation::FileManager::writeAtomically(
        path.string(), {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, 0600);
    if (!written) log(Runtime::Log::Level::error, "Analytics settings not saved: " + written.error().localizedDescription());
}

// The installation's identifier, made when first needed (with mutex held).
std::string instanceID(Settings& settings) {
    if (!settings.appInstanceID) {
        settings.appInstanceID = Foundation::UUID().uuidString();
        writeSettings(settings);
    }
    return *settings.appInstanceID;
}

json toJSON(const Foundation::AnyJSON& value) {
    if (value.isNull()) return nullptr;
    if (auto b = value.boolValue()) return *b;
    if (auto i = value.integerValue()) return *i;
    if (auto d = value.doubleValue()) return *d;
    if (auto s = value.stringValue()) return *s;
    if (auto a = value.arrayValue()) {
        json array = json::array();
        for (const auto& item : *a) array.push_back(toJSON(item));
        return array;
    }
    json object = json::object();
    if (auto o = value.objectValue())
        for (const auto& [key, item] : *o) object[key] = toJSON(item);
    return object;
}

// Appends one record while collection is on (with mutex held).
void record(json entry) {
    auto settings = readSettings();
    if (!settings.collectionEnabled) return;
    entry["time"] = Foundation::Date::now().timeIntervalSince1970();
    entry["appInstanceID"] = instanceID(settings);
    auto path = Analytics::recordsPath();
    std::error_code ec;
    ec = Runtime::Sandbox::createPrivateDirectories(path.parent_path());
    std::ofstream out(path, std::ios::app | std::ios::binary);
    out << entry.dump() << '\n';
    out.flush();
    if (!out) log(Runtime::Log::Level::error, "Analytics record not written to " + path.string());
}

bool validName(const std::string& name) {
    if (name.empty() || name.size() > 40 || !std::isalpha(static_cast<unsigned char>(name[0]))) return false;
    for (unsigned char c : name)
        if (!std::isalnum(c) && c != '_') return false;
    return true;
}

// Whether a record may be taken: the kit is configured and the name is valid.
bool accepts(const char* what, const std::string& name) {
    if (!defaultAppObject) {
        log(Runtime::Log::Level::error, std::string(what) + " \"" + name + "\" dropped: the kit is not configured");
        return false;
    }
    if (!validName(name)) {
        log(Runtime::Log::Level::error, std::string(what) + " \"" + name + "\" dropped: invalid name");
        return false;
    }
    return true;
}

} // namespace

std::filesystem::path Analytics::recordsPath() {
    return Runtime::Sandbox::applicationSupport() / "AnalyticsKit" / "Records.jsonl";
}

std::filesystem::path Analytics::settingsPath() {
    return Runtime::Sandbox::applicationSupport() / "AnalyticsKit" / "Settings.json";
}

void App::configure() {
    std::lock_guard lock(mutex);
    if (defaultAppObject) Runtime::fatalError("The default app has already been configured.");
    auto bundle = Foundation::Bundle::main();
    auto identifier = bundle->bundleIdentifier().value_or("");
    defaultAppObject = std::make_shared<App>(Options{identifier, identifier});
    log(Runtime::Log::Level::notice, "Configured the default app for " + identifier);
    record({{"kind", "configuration"}, {"appID", identifier}, {"bundleID", identifier}});
}

std::shared_ptr<App> App::defaultApp() {
    std::lock_guard lock(mutex);
    return defaultAppObject;
}

void Analytics::logEvent(const std::string& name, const std::optional<Parameters>& parameters) {
    std::lock_guard lock(mutex);
    if (!accepts("Event", name)) return;
    json entry = {{"kind", "event"}, {"name", name}, {"parameters", nullptr}};
    if (parameters) {
        json object = json::object();
        for (const auto& [key, value] : *parameters) object[key] = toJSON(value);
        entry["parameters"] = object;
    }
    record(std::move(entry));
}

void Analytics::setUserProperty(const std::optional<std::string>& value, const std::string& name) {
    std::lock_guard lock(mutex);
    if (!accepts("User property", name)) return;
    record({{"kind", "userProperty"}, {"name", name}, {"value", value ? json(*value) : json(nullptr)}});
}

void Analytics::setAnalyticsCollectionEnabled(bool enabled) {
    std::lock_guard lock(mutex);
    auto settings = readSettings();
    if (settings.collectionEnabled == enabled && std::filesystem::exists(settingsPath())) return;
    settings.collectionEnabled = enabled;
    writeSettings(settings);
    log(Runtime::Log::Level::notice, std::string("Analytics collection ") + (enabled ? "on" : "off"));
}

bool Analytics::isAnalyticsCollectionEnabled() {
    std::lock_guard lock(mutex);
    return readSettings().collectionEnabled;
}

std::optional<std::string> Analytics::appInstanceID() {
    std::lock_guard lock(mutex);
    auto settings = readSettings();
    if (!settings.collectionEnabled) return std::nullopt;
    return instanceID(settings);
}

} // namespace AnalyticsKit
