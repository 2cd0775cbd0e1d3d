/*
 * Stores settings in memory and writes them to disk a little later, with short values together in
 * one JSON file and long texts each in a file of their own. shared() hands out one instance per
 * file name and loads it; setters change `values_`, let noteChange() mark what is unwritten and
 * schedule a flush() that gathers several changes into one write. Getters go through
 * objectForKey(), which reads a long text from disk on first use. `mutex_` guards the values and
 * marks, `writeMutex_` lets one flush run at a time, and flush() takes them in that order:
 * `writeMutex_` first.
 */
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

// The name becomes a file name, so a path separator must not get in. "standard" is refused because
// it would lead to the same file as standard().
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
    // Guards `root` and `instances`; the values inside an instance have their own lock.
    std::mutex mutex;
    fs::path root;
    std::map<std::string, std::shared_ptr<UserDefaults>> instances;

    static Registry& instance() {
        static Registry* registry = [] {
            auto* r = new Registry;  // never destroyed: the exit handler and late threads may still use it
            std::atexit([] {
                // flush() writes with background flushing, so whatever it leaves to the background
                // can be finished only after it, not before.
                Registry::instance().flushAll();
                (void)FileManager::flushBackgroundWrites();
            });
            return r;
        }();
        return *registry;
    }

    void flushAll() {
        std::vector<std::shared_ptr<UserDefaults>> all;
        {
            // The instances are copied out so that the registry is not locked during the disk
            // writes; the shared pointers keep them alive meanwhile.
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
        // Dropping the last pointer runs the destructor, which flushes. abandon() has just cleared
        // the marks, so that flush finds nothing to write into the old root.
        registry.instances.clear();
        registry.root = root;
    }
    auto& slot = registry.instances[fileName];
    if (!slot) {
        // load() is a separate step because it may call changed(), whose weak_from_this() works
        // only once a shared pointer owns the object. The registry stays locked until it is done,
        // so no other caller gets a half-loaded instance.
        slot = std::shared_ptr<UserDefaults>(new UserDefaults(root, Runtime::Sandbox::preferences() / fileName));
        slot->load();
    }
    return slot;
}

void UserDefaults::resetShared() {
    auto& registry = Registry::instance();
    // Has to come before the lock below: flushAll() takes the same mutex, which is not recursive.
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

namespace {

// The folder of a settings file's own-file texts: "<name>.values" beside it.
fs::path valuesFolderOf(const fs::path& path) {
    // For example "standard.json" gives "standard.values" in the same folder.
    fs::path folder = path;
    folder.replace_extension(".values");
    return folder;
}

// The cast matters: a negative char passed to isalnum is undefined behaviour.
bool keptAsIs(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.'; }

// A key as a file name: letters, digits, "_", "-" and "." (not first) as they
// are, every other byte as "%" and two hex digits. None when too long.
std::optional<std::string> fileNameOfKey(std::string_view key) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string name;
    for (std::size_t i = 0; i < key.size(); ++i) {
        const char c = key[i];
        if (keptAsIs(c) && !(i == 0 && c == '.')) {
            name += c;
        } else {
            const auto byte = static_cast<unsigned char>(c);
            name += '%';
            // "/" is byte 0x2F: the upper half 2 and the lower half 15 pick "2" and "F", so the
            // key "a/b" becomes "a%2Fb".
            name += hex[byte >> 4];
            name += hex[byte & 15];
        }
    }
    // The limit applies to the encoded name: 67 escaped bytes already make 201 characters and are
    // too long. An empty key has no file name either.
    if (name.empty() || name.size() > 200) return std::nullopt;
    return name;
}

// Small letters are not accepted, because fileNameOfKey writes capitals only.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The key of a file name written by fileNameOfKey; none for any other name.
std::optional<std::string> keyOfFileName(std::string_view name) {
    std::string key;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i] != '%') {
            if (!keptAsIs(name[i]) || (i == 0 && name[i] == '.')) return std::nullopt;
            key += name[i];
            continue;
        }
        // Two digits must follow the percent sign: in "%2" the index 0 + 2 reaches the size 2, so
        // the name is turned down.
        if (i + 2 >= name.size()) return std::nullopt;
        const int high = hexValue(name[i + 1]), low = hexValue(name[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        key += static_cast<char>(high * 16 + low);
        i += 2;
    }
    // Encoding the result again must give the same name, so that one key has one file. "%41"
    // decodes to "A", which would be written as "A", and is therefore turned down.
    if (fileNameOfKey(key) != std::string(name)) return std::nullopt;
    return key;
}

bool belongsInOwnFile(const PropertyListValue& value) {
    const std::string* text = value.string();
    return text && text->size() >= UserDefaults::ownFileThreshold;
}

} // namespace

UserDefaults::UserDefaults(fs::path root, fs::path path)
    : root_(std::move(root)),
      path_(std::move(path)),
      valuesFolder_(valuesFolderOf(path_)),
      rootExisted_(isFolder(root_)) {}

std::optional<fs::path> UserDefaults::ownFilePath(std::string_view key) const {
    auto name = fileNameOfKey(key);
    if (!name) return std::nullopt;
    return valuesFolder_ / *name;
}

// A delayed flush holds only a weak pointer and does nothing once the object is gone, so changes
// still waiting for it are written here.
UserDefaults::~UserDefaults() { flush(); }

void UserDefaults::load() {
    std::error_code ec;
    // Temporary files of writes that a crash interrupted: never the settings themselves.
    std::string temporaryPrefix = ".";
    temporaryPrefix += path_.filename().string();
    temporaryPrefix += '.';
    for (fs::directory_iterator it(path_.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // The name must be the prefix and exactly six more characters: for "standard.json" the
        // prefix has 15, so only names of 21 match.
        if (name.size() == temporaryPrefix.size() + 6 && name.rfind(temporaryPrefix, 0) == 0) {
            std::error_code ignored;
            fs::remove(it->path(), ignored);
        }
    }
    ec.clear();
    // A missing settings file is the normal first start and not an error; own files may still
    // exist.
    if (!fs::exists(path_, ec)) return loadValuesFolder();
    auto bytes = FileManager::defaultManager().contents(path_.string());
    std::string problem;
    if (!bytes) {
        problem = bytes.error().localizedDescription();
    } else {
        auto decoded = PropertyListJSON::decode(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->count()));
        if (decoded) {
            values_ = std::move(*decoded);
            return loadValuesFolder();
        }
        problem = decoded.error().localizedDescription();
    }
    // Keep the unreadable file for inspection under a name nothing else uses.
    const fs::path aside = Runtime::Sandbox::setAside(path_, ec);
    report(Runtime::Log::Level::error,
           "The settings file " + path_.string() + " could not be read (" + problem + ")" +
               (ec ? "; it could not be set aside: " + ec.message() : "; it was set aside as " + aside.string()) +
               ". Starting with empty settings.");
    // Long texts do not depend on the unreadable file, so their keys are still picked up.
    loadValuesFolder();
}

void UserDefaults::loadValuesFolder() {
    std::lock_guard lock(mutex_);
    std::error_code ec;
    for (fs::directory_iterator it(valuesFolder_, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.starts_with(".")) {
            // What a write that a crash interrupted left.
            std::error_code ignored;
            fs::remove(it->path(), ignored);
            continue;
        }
        auto key = keyOfFileName(name);
        std::error_code typeError;
        if (!key || !it->is_regular_file(typeError)) continue;
        // Its own file is written before the settings file drops the key.
        values_.erase(*key);
        ownFileKeys_.insert(*key);
        // Only the key is noted now; the text stays on disk until readOwnFile() is asked for it,
        // which keeps loading cheap.
        unread_.insert(*key);
    }
    // Long texts still held inline move to their own files with the next write.
    bool moved = false;
    for (const auto& [key, value] : values_) {
        // A long text whose key has no usable file name stays in the settings file.
        if (!belongsInOwnFile(value) || !fileNameOfKey(key)) continue;
        ownFileKeys_.insert(key);
        unwrittenOwnFiles_.insert(key);
        moved = true;
    }
    if (moved) {
        mainUnwritten_ = true;
        changed();
    }
}

// The caller holds `mutex_`. Does nothing unless the key's text is still waiting on disk, so it
// can be called before any lookup.
void UserDefaults::readOwnFile(std::string_view key) const {
    auto it = unread_.find(key);
    if (it == unread_.end()) return;
    // Copied before the erase, since `key` may view the very element of `unread_` that is about to
    // go.
    const std::string name(key);
    unread_.erase(it);
    auto path = ownFilePath(name);
    auto bytes = FileManager::defaultManager().contents(path->string());
    if (!bytes) {
        report(Runtime::Log::Level::error,
               "The setting " + name + " could not be read: " + bytes.error().localizedDescription());
        // The key has already left `unread_`, so it now reads as absent and the file is not tried
        // again by this instance.
        return;
    }
    values_.insert_or_assign(name, PropertyListValue(bytes->toString()));
}

// Called with `mutex_` held and after `values_` was updated; a null value means the key was
// removed. It decides which of the two stores the key belongs to and marks what has to be written.
void UserDefaults::noteChange(std::string_view key, const PropertyListValue* value) {
    auto own = ownFileKeys_.find(key);
    const bool wasOwn = own != ownFileKeys_.end();
    // A key that has its own file keeps it while it holds text, even when the new text is short;
    // otherwise a text whose length moves around the threshold would rewrite the settings file at
    // each crossing.
    const bool isOwn = value && value->string() && (wasOwn || belongsInOwnFile(*value)) && fileNameOfKey(key);
    if (isOwn) {
        if (!wasOwn) {
            ownFileKeys_.emplace(key);
            mainUnwritten_ = true;  // the settings file drops the key, if it held it
        }
        unwrittenOwnFiles_.emplace(key);
    } else {
        if (wasOwn) {
            ownFileKeys_.erase(own);
            // The same set marks writes and removals; flush() tells them apart by whether the key
            // is still in `ownFileKeys_`.
            unwrittenOwnFiles_.emplace(key);  // removed
        }
        mainUnwritten_ = true;
    }
    // The text on disk is outdated now, and reading it later would overwrite the new value or
    // bring a removed key back.
    if (auto unread = unread_.find(key); unread != unread_.end()) unread_.erase(unread);
    changed();
}

// The caller holds `mutex_`. The first change starts the delay and later ones join it, so ten
// quick changes lead to one scheduled flush.
void UserDefaults::changed() {
    if (flushScheduled_) return;
    flushScheduled_ = true;
    std::weak_ptr<UserDefaults> weak = weak_from_this();
    writerQueue().asyncAfter(Dispatch::DispatchTime::now() + coalescingDelay, [weak] {
        auto self = weak.lock();
        if (!self) return;
        {
            std::lock_guard lock(self->mutex_);
            // Cleared before the flush, so that a change made while files are being written
            // schedules another one.
            self->flushScheduled_ = false;
        }
        self->flush();
    });
}

bool UserDefaults::flush() {
    // Held for the whole write so that two flushes cannot put an older snapshot over a newer one.
    // `mutex_` is taken only for short stretches, so readers and setters do not wait for the disk.
    std::lock_guard writing(writeMutex_);
    std::optional<PropertyListDictionary> inline_;
    // Own files to write (a text) or remove (none).
    std::vector<std::pair<std::string, std::optional<std::string>>> ownFiles;
    {
        std::lock_guard lock(mutex_);
        if (!mainUnwritten_ && unwrittenOwnFiles_.empty()) return true;
        for (const auto& key : unwrittenOwnFiles_) {
            std::optional<std::string> text;
            // A key no longer listed here has lost its own file: its text stays absent, which
            // means removal below.
            if (ownFileKeys_.count(key)) {
                auto it = values_.find(key);
                if (it != values_.end() && it->second.string()) text = *it->second.string();
            }
            ownFiles.emplace_back(key, std::move(text));
        }
        // The marks are cleared under the same lock that copied the values, so a change made after
        // the snapshot sets its own mark and is not lost.
        unwrittenOwnFiles_.clear();
        if (mainUnwritten_) {
            inline_.emplace();
            for (const auto& [key, value] : values_)
                if (!ownFileKeys_.count(key)) inline_->emplace(key, value);
            mainUnwritten_ = false;
        }
    }
    // What could not be written is written with the next write.
    auto keepUnwritten = [&](const std::string* ownKey, bool main) {
        // Only the key is remembered, not the text that failed, so the next flush takes whatever
        // value the key holds by then.
        std::lock_guard lock(mutex_);
        if (ownKey) unwrittenOwnFiles_.insert(*ownKey);
        if (main) mainUnwritten_ = true;
    };
    std::error_code ec;
    // Without this check the folders would be created again below, bringing back a sandbox that
    // was deleted. A root that did not exist at construction is created as usual.
    if (rootExisted_ && !fs::exists(root_, ec)) {  // the whole sandbox is gone: nothing to keep it in
        for (const auto& [key, text] : ownFiles) keepUnwritten(&key, false);
        keepUnwritten(nullptr, inline_.has_value());
        return false;
    }
    (void)Runtime::Sandbox::createPrivateDirectories(path_.parent_path());
    auto failed = [&](const std::string& what) {
        if (!rootExisted_ || fs::exists(root_, ec))  // a sandbox removed meanwhile has nothing left to keep
            report(Runtime::Log::Level::error, "The settings could not be written: " + what);
    };
    bool complete = true;
    // Own files first: a key moving out of the settings file is in its own
    // file before the settings file drops it.
    if (!ownFiles.empty()) (void)Runtime::Sandbox::createPrivateDirectories(valuesFolder_);
    for (const auto& [key, text] : ownFiles) {
        const fs::path file = *ownFilePath(key);
        if (text) {
            auto written = FileManager::writeAtomically(
                file.string(), std::span(reinterpret_cast<const std::uint8_t*>(text->data()), text->size()), 0600,
                FileManager::Flush::inBackground);
            if (written) {
                ++fileWrites_;
                continue;
            }
            failed(written.error().localizedDescription());
        } else {
            std::error_code removeError;
            // Removing a file that does not exist is no error, so a key that gained and lost its
            // own file between two flushes passes here.
            fs::remove(file, removeError);
            if (!removeError) continue;
            failed("cannot remove " + file.string() + ": " + removeError.message());
        }
        keepUnwritten(&key, false);
        complete = false;
    }
    // Absent when only own files changed, so a new long text does not cost a rewrite of all the
    // other settings.
    if (inline_) {
        const std::string text = PropertyListJSON::encode(*inline_);
        auto written = FileManager::writeAtomically(
            path_.string(), std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), 0600,
            FileManager::Flush::inBackground);
        if (written) {
            ++fileWrites_;
        } else {
            failed(written.error().localizedDescription());
            keepUnwritten(nullptr, true);
            complete = false;
        }
    }
    return complete;
}

// Only the marks are dropped: the values can still be read, but a flush, including the
// destructor's, has nothing to write unless something changes again.
void UserDefaults::abandon() {
    std::lock_guard lock(mutex_);
    unwrittenOwnFiles_.clear();
    mainUnwritten_ = false;
}

std::optional<PropertyListValue> UserDefaults::objectForKey(std::string_view key) const {
    std::lock_guard lock(mutex_);
    readOwnFile(key);
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    // Returned as a copy, so the caller can use it after the lock is released.
    return it->second;
}

void UserDefaults::setObject(PropertyListValue value, std::string_view key) {
    std::lock_guard lock(mutex_);
    auto it = values_.find(key);
    // The value the key holds already is no change: nothing is written, so
    // that storing a setting again (and synchronizing) costs no durable write.
    // A long text of its own file not read yet is not in values_ and is
    // written as a change.
    if (it != values_.end() && it->second == value) return;
    if (it != values_.end()) it->second = std::move(value);
    else it = values_.emplace(std::string(key), std::move(value)).first;
    noteChange(key, &it->second);
}

void UserDefaults::removeObjectForKey(std::string_view key) {
    std::lock_guard lock(mutex_);
    auto it = values_.find(key);
    if (it != values_.end()) values_.erase(it);
    else if (!unread_.count(key)) return;
    // Also reached for a text not read yet: it is in no memory map, but its file must go.
    noteChange(key, nullptr);
}

// There is no conversion here: a number or a flag under the key gives none.
std::optional<std::string> UserDefaults::stringForKey(std::string_view key) const {
    auto value = objectForKey(key);
    if (!value || !value->string()) return std::nullopt;
    return *value->string();
}

std::int64_t UserDefaults::integerForKey(std::string_view key) const {
    auto value = objectForKey(key);
    if (!value) return 0;
    if (auto* i = value->integer()) return *i;
    // The bounds lie just inside the 64-bit range of about 9.22e18, beyond which the cast would be
    // undefined. NaN fails both comparisons and gives 0; 3.9 gives 3 and -3.9 gives -3.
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
    // Text counts in any letter case, so "YES" is true; other words, and numbers written as text
    // except "1", are false.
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

// Reads each waiting text from disk first. The loop ends even when a read fails, because
// readOwnFile() takes the key off `unread_` before it opens the file.
PropertyListDictionary UserDefaults::dictionaryRepresentation() const {
    std::lock_guard lock(mutex_);
    while (!unread_.empty()) readOwnFile(std::string(*unread_.begin()));
    return values_;
}

std::vector<std::string> UserDefaults::keys() const {
    std::lock_guard lock(mutex_);
    // Holds views into `values_` and `unread_`, valid because the lock is kept until they are
    // copied out. Texts not read yet are listed without reading them, and the result is sorted.
    std::set<std::string_view> all;
    for (const auto& [key, value] : values_) all.insert(key);
    for (const auto& key : unread_) all.insert(key);
    return std::vector<std::string>(all.begin(), all.end());
}

// Comparison and change happen under one lock, so of two threads expecting the same old value only
// one can replace it with a different one. An absent `expected` matches only an absent key, and an
// absent `desired` removes the key.
bool UserDefaults::compareAndSet(std::string_view key, const std::optional<PropertyListValue>& expected,
                                 std::optional<PropertyListValue> desired) {
    std::lock_guard lock(mutex_);
    readOwnFile(key);
    auto it = values_.find(key);
    const bool present = it != values_.end();
    if (present != expected.has_value() || (present && !(it->second == *expected))) return false;
    if (desired) {
        if (present) it->second = std::move(*desired);
        else it = values_.emplace(std::string(key), std::move(*desired)).first;
        noteChange(key, &it->second);
    } else if (present) {
        values_.erase(it);
        noteChange(key, nullptr);
    }
    // absent stays absent: nothing to write
    return true;
}

// Writes now instead of waiting for the delay; false means that something could not be written and
// is still marked for the next flush.
bool UserDefaults::synchronize() { return flush(); }

} // namespace Foundation
