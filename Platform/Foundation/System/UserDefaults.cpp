#include "Platform/Foundation/System/UserDefaults.hpp"

#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Foundation/System/FileManager.hpp"
#include "Platform/Runtime/Log.hpp"
#include "Platform/Runtime/Sandbox.hpp"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <ctime>
#include <map>
#include <system_error>
#include <vector>

namespace Foundation {
namespace fs = std::filesystem;

namespace {

void report(Runtime::Log::Level level, const std::string& message) {
    Runtime::Log::write(level, "Foundation", "UserDefaults", message);
}

Dispatch::DispatchQueue& writerQueue() {
    static Dispatch::DispatchQueue queue("Foundation.UserDefaults.writer", Dispatch::DispatchQoS::utility);
    return queue;
}

bool validSuiteName(std::string_view name) {
    if (name.empty() || name.size() > 200 || name[0] == '.' || name == "standard") return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-';
    });
}

std::string lowercased(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

} // namespace

// The shared instances of the current sandbox root, by file name.
struct UserDefaults::Registry {
    std::mutex mutex;
    fs::path root;
    std::map<std::string, std::shared_ptr<UserDefaults>> instances;

    static Registry& instance() {
        static Registry* registry = [] {
            auto* r = new Registry;  // never destroyed: the exit handler and late threads may still use it
            std::atexit([] { Registry::instance().flushAll(); });
            return r;
        }();
        return *registry;
    }

    void flushAll() {
        std::vector<std::shared_ptr<UserDefaults>> all;
        {
            std::lock_guard lock(mutex);
            for (auto& [name, defaults] : instances) all.push_back(defaults);
        }
        for (auto& defaults : all) defaults->flush();
    }
};

std::shared_ptr<UserDefaults> UserDefaults::standard() { return shared("standard.json"); }

std::shared_ptr<UserDefaults> UserDefaults::suite(std::string_view suiteName) {
    if (!validSuiteName(suiteName)) return nullptr;
    return shared(std::string(suiteName) + ".json");
}

std::shared_ptr<UserDefaults> UserDefaults::shared(const std::string& fileName) {
    auto& registry = Registry::instance();
    const fs::path root = Runtime::Sandbox::root();
    std::lock_guard lock(registry.mutex);
    if (root != registry.root) {
        // Another root: the files of the old one are no longer this process's.
        for (auto& [name, defaults] : registry.instances) defaults->abandon();
        registry.instances.clear();
        registry.root = root;
    }
    auto& slot = registry.instances[fileName];
    if (!slot) {
        slot = std::shared_ptr<UserDefaults>(new UserDefaults(root, Runtime::Sandbox::preferences() / fileName));
        slot->load();
    }
    return slot;
}

void UserDefaults::resetShared() {
    auto& registry = Registry::instance();
    registry.flushAll();
    std::lock_guard lock(registry.mutex);
    registry.instances.clear();
}

namespace {
bool isFolder(const fs::path& path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}
} // namespace

UserDefaults::UserDefaults(fs::path root, fs::path path)
    : root_(std::move(root)), path_(std::move(path)), rootExisted_(isFolder(root_)) {}

UserDefaults::~UserDefaults() { flush(); }

void UserDefaults::load() {
    std::error_code ec;
    // Temporary files of writes that a crash interrupted: never the settings themselves.
    std::string temporaryPrefix = ".";
    temporaryPrefix += path_.filename().string();
    temporaryPrefix += '.';
    for (fs::directory_iterator it(path_.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() == temporaryPrefix.size() + 6 && name.rfind(temporaryPrefix, 0) == 0) {
            std::error_code ignored;
            fs::remove(it->path(), ignored);
        }
    }
    ec.clear();
    if (!fs::exists(path_, ec)) return;
    auto bytes = FileManager::defaultManager().contents(path_.string());
    std::string problem;
    if (!bytes) {
        problem = bytes.error().localizedDescription();
    } else {
        auto decoded = PropertyListJSON::decode(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->count()));
        if (decoded) {
            values_ = std::move(*decoded);
            return;
        }
        problem = decoded.error().localizedDescription();
    }
    // Keep the unreadable file for inspection under a name nothing else uses.
    const fs::path aside = Runtime::Sandbox::setAside(path_, ec);
    report(Runtime::Log::Level::error,
           "The settings file " + path_.string() + " could not be read (" + problem + ")" +
               (ec ? "; it could not be set aside: " + ec.message() : "; it was set aside as " + aside.string()) +
               ". Starting with empty settings.");
}

void UserDefaults::changed() {
    ++version_;
    if (flushScheduled_) return;
    flushScheduled_ = true;
    std::weak_ptr<UserDefaults> weak = weak_from_this();
    writerQueue().asyncAfter(Dispatch::DispatchTime::now() + coalescingDelay, [weak] {
        auto self = weak.lock();
        if (!self) return;
        {
            std::lock_guard lock(self->mutex_);
            self->flushScheduled_ = false;
        }
        self->flush();
    });
}

bool UserDefaults::flush() {
    std::lock_guard writing(writeMutex_);
    PropertyListDictionary snapshot;
    std::uint64_t version;
    {
        std::lock_guard lock(mutex_);
        if (version_ == savedVersion_) return true;
        snapshot = values_;
        version = version_;
    }
    std::error_code ec;
    if (rootExisted_ && !fs::exists(root_, ec)) return false;  // the whole sandbox is gone: nothing to keep it in
    (void)Runtime::Sandbox::createPrivateDirectories(path_.parent_path());
    const std::string text = PropertyListJSON::encode(snapshot);
    auto written = FileManager::writeAtomically(
        path_.string(), std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), 0600);
    if (!written) {
        if (!rootExisted_ || fs::exists(root_, ec))  // a sandbox removed meanwhile has nothing left to keep
            report(Runtime::Log::Level::error, "The settings could not be written: " + written.error().localizedDescription());
        return false;
    }
    ++fileWrites_;
    std::lock_guard lock(mutex_);
    savedVersion_ = std::max(savedVersion_, version);
    return true;
}

void UserDefaults::abandon() {
    std::lock_guard lock(mutex_);
    savedVersion_ = version_;
}

std::optional<PropertyListValue> UserDefaults::objectForKey(std::string_view key) const {
    std::lock_guard lock(mutex_);
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

void UserDefaults::setObject(PropertyListValue value, std::string_view key) {
    std::lock_guard lock(mutex_);
    auto it = values_.find(key);
    if (it != values_.end()) it->second = std::move(value);
    else values_.emplace(std::string(key), std::move(value));
    changed();
}

void UserDefaults::removeObjectForKey(std::string_view key) {
    std::lock_guard lock(mutex_);
    auto it = values_.find(key);
    if (it == values_.end()) return;
    values_.erase(it);
    changed();
}

std::optional<std::string> UserDefaults::stringForKey(std::string_view key) const {
    auto value = objectForKey(key);
    if (!value || !value->string()) return std::nullopt;
    return *value->string();
}

std::int64_t UserDefaults::integerForKey(std::string_view key) const {
    auto value = objectForKey(key);
    if (!value) return 0;
    if (auto* i = value->integer()) return *i;
    if (auto* d = value->real()) return (*d >= -9.2e18 && *d <= 9.2e18) ? static_cast<std::int64_t>(*d) : 0;
    if (auto* b = value->boolean()) return *b ? 1 : 0;
    return 0;
}

double UserDefaults::doubleForKey(std::string_view key) const {
    auto value = objectForKey(key);
    if (!value) return 0;
    if (auto* i = value->integer()) return static_cast<double>(*i);
    if (auto* d = value->real()) return *d;
    if (auto* b = value->boolean()) return *b ? 1 : 0;
    return 0;
}

bool UserDefaults::boolForKey(std::string_view key) const {
    auto value = objectForKey(key);
    if (!value) return false;
    if (auto* b = value->boolean()) return *b;
    if (auto* i = value->integer()) return *i != 0;
    if (auto* d = value->real()) return *d != 0;
    if (auto* s = value->string()) {
        auto text = lowercased(*s);
        return text == "yes" || text == "true" || text == "1";
    }
    return false;
}

std::optional<Data> UserDefaults::dataForKey(std::string_view key) const {
    auto value = objectForKey(key);
    if (!value || !value->data()) return std::nullopt;
    return *value->data();
}

std::optional<Date> UserDefaults::dateForKey(std::string_view key) const {
    auto value = objectForKey(key);
    if (!value || !value->date()) return std::nullopt;
    return *value->date();
}

std::optional<PropertyListArray> UserDefaults::arrayForKey(std::string_view key) const {
    auto value = objectForKey(key);
    if (!value || !value->array()) return std::nullopt;
    return *value->array();
}

std::optional<PropertyListDictionary> UserDefaults::dictionaryForKey(std::string_view key) const {
    auto value = objectForKey(key);
    if (!value || !value->dictionary()) return std::nullopt;
    return *value->dictionary();
}

PropertyListDictionary UserDefaults::dictionaryRepresentation() const {
    std::lock_guard lock(mutex_);
    return values_;
}

bool UserDefaults::compareAndSet(std::string_view key, const std::optional<PropertyListValue>& expected,
                                 std::optional<PropertyListValue> desired) {
    std::lock_guard lock(mutex_);
    auto it = values_.find(key);
    const bool present = it != values_.end();
    if (present != expected.has_value() || (present && !(it->second == *expected))) return false;
    if (desired) {
        if (present) it->second = std::move(*desired);
        else values_.emplace(std::string(key), std::move(*desired));
    } else if (present) {
        values_.erase(it);
    } else {
        return true;  // absent stays absent: nothing to write
    }
    changed();
    return true;
}

bool UserDefaults::synchronize() { return flush(); }

} // namespace Foundation
