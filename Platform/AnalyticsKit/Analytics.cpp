/*
 * Keeps analytics records and the collection switch in two files of the sandbox. An event or user
 * property passes accepts() and then record(), which reads the settings anew, stops if collection
 * is off, and otherwise adds the time and the installation's identifier and appends one line of
 * JSON. One mutex guards the default app and both files: the public functions that use them take
 * it, and the helpers expect it to be held. Until configure() has made the default app, events and
 * properties are refused.
 */
#include "Platform/AnalyticsKit/Analytics.hpp"

#include "Platform/Foundation/System/Bundle.hpp"
#include "Platform/Foundation/Values/Date.hpp"
#include "Platform/Foundation/System/FileManager.hpp"
#include "Platform/Foundation/Values/UUID.hpp"
#include "Platform/Runtime/FatalError.hpp"
#include "Platform/Runtime/Log.hpp"
#include "Platform/Runtime/Sandbox.hpp"

#include <cctype>
#include <cmath>
#include <fstream>
#include <mutex>
#include <sstream>

namespace AnalyticsKit {
namespace {

using Foundation::AnyJSON;
using Foundation::JSONSerialization;

// Not recursive: code holding it must not call a public function that locks it, so configure()
// tests defaultAppObject directly and does not ask defaultApp().
std::mutex mutex;
std::shared_ptr<App> defaultAppObject;

void log(Runtime::Log::Level level, const std::string& message) {
    Runtime::Log::write(level, "AnalyticsKit", "analytics", message);
}

struct Settings {
    bool collectionEnabled = false;
    std::optional<std::string> appInstanceID;
};

// Goes to the file on each call and keeps no copy in memory. A file that cannot be opened gives
// the defaults without a log line, since that is the normal state before the first save; text that
// is not a JSON object gives them with an error.
Settings readSettings() {
    Settings settings;
    std::ifstream in(Analytics::settingsPath());
    if (!in) return settings;
    std::stringstream text;
    text << in.rdbuf();
    auto document = JSONSerialization::jsonObject(text.str());
    const AnyJSON::Object* object = document ? document->objectValue() : nullptr;
    if (!object) {
        log(Runtime::Log::Level::error, "Unreadable analytics settings; collection stays off");
        return settings;
    }
    // A member that yields no boolean is passed over like an absent one, so collection stays off.
    if (auto it = object->find("collectionEnabled"); it != object->end() && it->second.boolValue())
        settings.collectionEnabled = *it->second.boolValue();
    if (auto it = object->find("appInstanceID"); it != object->end() && it->second.stringValue())
        settings.appInstanceID = *it->second.stringValue();
    return settings;
}

// Replaces both members in the file, so a caller has to start from readSettings(): passing a fresh
// Settings would erase the identifier.
void writeSettings(const Settings& settings) {
    AnyJSON document =
        AnyJSON::Object{{"collectionEnabled", settings.collectionEnabled},
                        {"appInstanceID", settings.appInstanceID ? AnyJSON(*settings.appInstanceID) : AnyJSON()}};
    auto text = JSONSerialization::string(document);
    if (!text) {
        log(Runtime::Log::Level::error, "Analytics settings not saved: " + text.error().localizedDescription());
        return;
    }
    auto path = Analytics::settingsPath();
    std::error_code ec;
    ec = Runtime::Sandbox::createPrivateDirectories(path.parent_path());
    auto written = Foundation::FileManager::writeAtomically(
        path.string(), {reinterpret_cast<const std::uint8_t*>(text->data()), text->size()}, 0600,
        Foundation::FileManager::Flush::inBackground);
    if (!written) log(Runtime::Log::Level::error, "Analytics settings not saved: " + written.error().localizedDescription());
}

// The installation's identifier, made when first needed (with mutex held).
std::string instanceID(Settings& settings) {
    // Saved before it is returned, so that the record about to carry it and later ones agree. The
    // caller's settings are updated too.
    if (!settings.appInstanceID) {
        settings.appInstanceID = Foundation::UUID().uuidString();
        writeSettings(settings);
    }
    return *settings.appInstanceID;
}

// A number JSON has no form for is written as null.
AnyJSON writable(const AnyJSON& value) {
    if (auto d = value.doubleValue(); d && !std::isfinite(*d)) return AnyJSON();
    // Works through nested values, so a list of 1.5 and infinity becomes 1.5 and null, and the
    // rest of the record survives.
    if (auto a = value.arrayValue()) {
        AnyJSON::Array array;
        for (const auto& item : *a) array.push_back(writable(item));
        return array;
    }
    if (auto o = value.objectValue()) {
        AnyJSON::Object object;
        for (const auto& [key, item] : *o) object.emplace(key, writable(item));
        return object;
    }
    return value;
}

// Appends one record while collection is on (with mutex held). A record the
// writer refuses (text that is not UTF-8) is dropped with a line in the log.
void record(AnyJSON::Object entry) {
    auto settings = readSettings();
    if (!settings.collectionEnabled) return;
    // insert_or_assign lets these two replace members of the same name already in the entry.
    entry.insert_or_assign("time", Foundation::Date::now().timeIntervalSince1970());
    entry.insert_or_assign("appInstanceID", instanceID(settings));
    // The whole line is made before the file is opened, so a refused record leaves no partial line
    // behind.
    auto line = JSONSerialization::string(AnyJSON(std::move(entry)));
    if (!line) {
        log(Runtime::Log::Level::error, "Analytics record dropped: " + line.error().localizedDescription());
        return;
    }
    auto path = Analytics::recordsPath();
    std::error_code ec;
    ec = Runtime::Sandbox::createPrivateDirectories(path.parent_path());
    std::ofstream out(path, std::ios::app | std::ios::binary);
    out << *line << '\n';
    // Pushes the line out now, so that a write error shows in the stream state tested next and not
    // in the destructor, where it would go unnoticed.
    out.flush();
    if (!out) log(Runtime::Log::Level::error, "Analytics record not written to " + path.string());
}

// The limit counts bytes. The cast matters because isalpha is undefined for negative values, which
// a char of non-ASCII text can have. "1st_open" fails on its first character, "class-completed" on
// the hyphen.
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

// The configuration record goes through record(), so it is dropped if collection is off at this
// moment, and switching collection on later does not add it.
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
    // Null stands for no parameters at all; an empty map is written as an empty object instead.
    AnyJSON::Object entry{{"kind", "event"}, {"name", name}, {"parameters", AnyJSON()}};
    if (parameters) {
        AnyJSON::Object object;
        for (const auto& [key, value] : *parameters) object.insert_or_assign(key, writable(value));
        entry.insert_or_assign("parameters", std::move(object));
    }
    record(std::move(entry));
}

void Analytics::setUserProperty(const std::optional<std::string>& value, const std::string& name) {
    std::lock_guard lock(mutex);
    if (!accepts("User property", name)) return;
    record({{"kind", "userProperty"}, {"name", name}, {"value", value ? AnyJSON(*value) : AnyJSON()}});
}

void Analytics::setAnalyticsCollectionEnabled(bool enabled) {
    std::lock_guard lock(mutex);
    auto settings = readSettings();
    // Repeating the present choice writes nothing, except while there is no file: a first "off"
    // equals the default but is still saved.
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
    // Tested before instanceID(), which would otherwise make and save an identifier while
    // collection is off.
    if (!settings.collectionEnabled) return std::nullopt;
    return instanceID(settings);
}

} // namespace AnalyticsKit
