/*
 * Keeps generic password items in one JSON file and offers add, find, update and delete over it. A
 * call parses its dictionary first, then opens a Session, loads the whole store into memory, works
 * on that copy and, where items changed, writes it back whole. The session's locks are held from
 * the load to the end of the call, so two writers cannot overwrite each other's changes. Failures
 * come back as status codes, and those of the file are also logged in most cases where its content
 * is read or written.
 */
#include "Platform/Security/Keychain.hpp"

#include "Platform/Foundation/Coding/JSONDecoder.hpp"
#include "Platform/Foundation/Coding/JSONEncoder.hpp"
#include "Platform/Foundation/System/FileManager.hpp"
#include "Platform/Runtime/Log.hpp"
#include "Platform/Runtime/Sandbox.hpp"

#include <cerrno>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Security {
namespace {

// The keychain file: {"version": 1, "nextReference": n, "items": [...]}, each
// item with its "class", attributes, "data" (base64) and "reference".
struct Item {
    std::string itemClass = kSecClassGenericPassword;
    std::string service;
    std::string account;
    std::string accessGroup;
    std::string accessible;
    Foundation::Data data;
    // Stays 0 until SecItemAdd assigns a number; those start at 1.
    std::uint64_t reference = 0;

    static const Foundation::CodingKeys<Item>& codingKeys() {
        static const Foundation::CodingKeys<Item> keys{
            {"class", &Item::itemClass, std::string(kSecClassGenericPassword)},
            {"service", &Item::service},
            {"account", &Item::account},
            {"accessGroup", &Item::accessGroup},
            {"accessible", &Item::accessible},
            {"data", &Item::data},
            {"reference", &Item::reference},
        };
        return keys;
    }
};

struct Store {
    // The load sets aside a file with a different version, so raising this number alone would make
    // existing users start with an empty keychain.
    static constexpr std::int64_t currentVersion = 1;

    std::int64_t version = currentVersion;
    std::vector<Item> items;
    // Goes up with each added item and is saved along with the items, so the reference of a
    // deleted item is not handed to a later one in the same file.
    std::uint64_t nextReference = 1;

    static const Foundation::CodingKeys<Store>& codingKeys() {
        static const Foundation::CodingKeys<Store> keys{
            {"version", &Store::version},
            {"nextReference", &Store::nextReference},
            {"items", &Store::items},
        };
        return keys;
    }
};

// Part of the references that callers may have stored. With another prefix, referenceFrom would no
// longer recognise those.
constexpr std::string_view referencePrefix = "zave-keychain-item:";

std::mutex& processLock() {
    // A local static is made on first use, so the lock is ready even for a call made while other
    // statics are still being initialised.
    static std::mutex lock;
    return lock;
}

void logFailure(const std::string& message) {
    Runtime::Log::write(Runtime::Log::Level::error, "Security", "Keychain", message);
}

// Holds the keychain for one operation: the process lock and an exclusive
// lock on a file beside the keychain, so that other processes wait too.
class Session {
public:
    Session() : guard_(processLock()) {
        path_ = keychainFilePath();
        // The lock has its own file because flock belongs to the opened file and not to the path:
        // a lock on the keychain itself would stop guarding it once a save put a new file in its
        // place.
        std::string lockPath = path_.string() + ".lock";
        // Close-on-exec keeps a program started meanwhile from inheriting the descriptor, and with
        // it the lock. If the open fails, the descriptor stays negative and load refuses the call.
        lockFd_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (lockFd_ >= 0) {
            struct stat st;
            // The mode given to open applies to a newly created file alone, so a lock file that
            // already exists with other permissions is corrected here.
            if (::fstat(lockFd_, &st) == 0 && (st.st_mode & 0777) != 0600) (void)::fchmod(lockFd_, 0600);
            // A signal can interrupt the wait for another process, in which case the wait starts
            // again.
            while (::flock(lockFd_, LOCK_EX) != 0 && errno == EINTR) {}
        }
    }
    ~Session() {
        // Closing the descriptor releases the file lock.
        if (lockFd_ >= 0) ::close(lockFd_);
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Reads the keychain file. A file that cannot be read or is not a keychain
    // file is set aside beside itself (its path logged) and the keychain
    // starts empty; only when it cannot even be moved is the call refused.
    OSStatus load(Store& store) const {
        // The operations return on this error before they save, so without a lock file the
        // keychain is neither read nor written.
        if (lockFd_ < 0) return errSecIO;
        struct stat st;
        // No file yet is the normal first use: the caller's store stays empty and the load
        // succeeds. A symbolic link is not followed here, so one that leads nowhere counts as an
        // existing file and goes on to the read.
        if (::lstat(path_.c_str(), &st) != 0) return errno == ENOENT ? errSecSuccess : errSecIO;
        std::error_code ec;
        std::string problem;
        auto bytes = Foundation::FileManager::defaultManager().contents(path_.string());
        if (!bytes) {
            problem = bytes.error().localizedDescription();
        } else if (auto decoded = Foundation::JSONDecoder().decode<Store>(*bytes); !decoded) {
            problem = "it is not a keychain file: " + decoded.error().description();
        } else if (decoded->version != Store::currentVersion) {
            problem = "it is not a keychain file";
        } else {
            store = std::move(*decoded);
            return errSecSuccess;
        }
        store = Store{};
        // Moving the file away keeps its content; left in place, it would be replaced by the next
        // save of the empty store.
        const auto aside = Runtime::Sandbox::setAside(path_, ec);
        if (ec) {
            logFailure("The keychain file " + path_.string() + " could not be read (" + problem +
                       ") and could not be set aside: " + ec.message());
            return errSecIO;
        }
        logFailure("The keychain file " + path_.string() + " could not be read (" + problem + "); it was set aside as " +
                   aside.string() + ". Starting with an empty keychain.");
        return errSecSuccess;
    }

    OSStatus save(const Store& store) const {
        // The text is made in full before the file is touched, so a failure to encode leaves the
        // old keychain as it was.
        auto text = Foundation::JSONEncoder().encode(store);
        if (!text) {
            logFailure(text.error().description());
            return errSecIO;
        }
        auto written =
            Foundation::FileManager::writeAtomically(path_.string(), std::span(text->data(), text->count()), 0600,
                                                     Foundation::FileManager::Flush::inBackground);
        if (!written) {
            logFailure(written.error().localizedDescription());
            return errSecIO;
        }
        return errSecSuccess;
    }

private:
    // Declared first and so destroyed last: the destructor's body gives up the file lock before
    // the next thread of this process can enter.
    std::lock_guard<std::mutex> guard_;
    std::filesystem::path path_;
    int lockFd_ = -1;
};

// Gives null both for a missing key and for a value that is not text. The pointer leads into the
// dictionary and is good only while that entry exists.
const std::string* text(const KeychainDictionary& d, std::string_view key) {
    auto it = d.find(key);
    return it == d.end() ? nullptr : std::get_if<std::string>(&it->second);
}

// A missing key and a value of another type both count as false.
bool flag(const KeychainDictionary& d, std::string_view key) {
    auto it = d.find(key);
    if (it == d.end()) return false;
    const bool* b = std::get_if<bool>(&it->second);
    return b && *b;
}

bool isAccessibility(const std::string& value) {
    for (const char* known : {kSecAttrAccessibleWhenUnlocked, kSecAttrAccessibleAfterFirstUnlock,
                              kSecAttrAccessibleWhenUnlockedThisDeviceOnly,
                              kSecAttrAccessibleAfterFirstUnlockThisDeviceOnly})
        if (value == known) return true;
    return false;
}

// Reference 7 becomes the bytes of the prefix followed by "7"; referenceFrom reads them back.
Foundation::Data referenceData(std::uint64_t reference) {
    return Foundation::Data::fromString(std::string(referencePrefix) + std::to_string(reference));
}

std::optional<std::uint64_t> referenceFrom(const Foundation::Data& data) {
    std::string text = data.toString();
    // Searching backwards from position 0 can match at the start alone, which makes this a test
    // for the prefix. A prefix with no digits after it is refused too.
    if (text.rfind(referencePrefix, 0) != 0 || text.size() == referencePrefix.size()) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text.substr(referencePrefix.size())) {
        if (c < '0' || c > '9') return std::nullopt;
        // Builds the number digit by digit: "12" gives 1, then 1 * 10 + 2 = 12. Any other
        // character, as in "12a", refuses the whole reference.
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return value;
}

// A parsed query: the attributes to match, all optional.
struct Match {
    std::optional<std::string> service, account, accessGroup, accessible;
    std::optional<std::uint64_t> reference;
    bool impossible = false;  // a persistent reference that names no item

    // An attribute that was not given matches every item, so a query with just a service finds all
    // accounts of that service, and one with just the class finds everything.
    bool operator()(const Item& item) const {
        return !impossible && (!service || *service == item.service) && (!account || *account == item.account) &&
               (!accessGroup || *accessGroup == item.accessGroup) && (!accessible || *accessible == item.accessible) &&
               (!reference || *reference == item.reference);
    }
};

// Reads the query; errSecParam for a key or value the keychain does not take.
OSStatus parseQuery(const KeychainDictionary& query, Match& match, bool allowReturn) {
    const std::string* cls = text(query, kSecClass);
    if (!cls) return errSecParam;
    // A class that is text but not a generic password is reported as unimplemented, apart from the
    // parameter error for a missing one.
    if (*cls != kSecClassGenericPassword) return errSecUnimplemented;
    for (const auto& entry : query) {
        const std::string& key = entry.first;
        const KeychainValue& value = entry.second;
        auto takeText = [&](std::optional<std::string>& into) {
            const auto* t = std::get_if<std::string>(&value);
            if (!t) return false;
            into = *t;
            return true;
        };
        // Every key has to be known and hold the right type, or the whole query is refused. The
        // accessibility check reads what takeText has just filled in, so takeText must come first.
        // The return keys pass only with allowReturn, which update and delete leave off.
        bool ok;
        if (key == kSecClass) ok = true;
        else if (key == kSecAttrService) ok = takeText(match.service);
        else if (key == kSecAttrAccount) ok = takeText(match.account);
        else if (key == kSecAttrAccessGroup) ok = takeText(match.accessGroup);
        else if (key == kSecAttrAccessible) ok = takeText(match.accessible) && isAccessibility(*match.accessible);
        else if (key == kSecValuePersistentRef) {
            const auto* d = std::get_if<Foundation::Data>(&value);
            ok = d != nullptr;
            if (ok) {
                match.reference = referenceFrom(*d);
                // A malformed reference is not a parameter error; the query just finds nothing.
                // Without this mark the empty reference would mean "any item", and a delete by a
                // bad reference could remove the whole keychain.
                match.impossible = !match.reference;
            }
        } else if (allowReturn && (key == kSecReturnData || key == kSecReturnPersistentRef))
            ok = std::holds_alternative<bool>(value);
        else ok = false;
        if (!ok) return errSecParam;
    }
    return errSecSuccess;
}

// Accessibility is not part of the identity: adding an item again with another accessibility is
// still a duplicate.
bool sameIdentity(const Item& a, const Item& b) {
    return a.service == b.service && a.account == b.account && a.accessGroup == b.accessGroup;
}

OSStatus returnValue(const KeychainDictionary& query, const Item& item, KeychainValue* result) {
    const bool data = flag(query, kSecReturnData), reference = flag(query, kSecReturnPersistentRef);
    if (data && reference) return errSecParam;
    // The result may be null when the caller wants just the status. With neither return flag set
    // it is left as it was.
    if (result) {
        if (data) *result = item.data;
        else if (reference) *result = referenceData(item.reference);
    }
    return errSecSuccess;
}

} // namespace

std::filesystem::path keychainFilePath() { return Runtime::Sandbox::root() / "Keychain.json"; }

OSStatus SecItemAdd(const KeychainDictionary& attributes, KeychainValue* result) {
    Match parsed;
    KeychainDictionary attributeOnly;
    // The data is held back because parseQuery, used here to check the other attributes, refuses
    // its key.
    for (const auto& [key, value] : attributes)
        if (key != kSecValueData) attributeOnly.emplace(key, value);
    // References are assigned by the keychain, so a new item cannot bring its own.
    if (attributes.count(kSecValuePersistentRef)) return errSecParam;
    if (OSStatus s = parseQuery(attributeOnly, parsed, true); s != errSecSuccess) return s;
    // A query may leave these out, but an item needs both for its identity.
    if (!parsed.service || !parsed.account) return errSecParam;
    Item item;
    item.service = *parsed.service;
    item.account = *parsed.account;
    // A group left out gets a fixed default, so two adds without one compare as the same group.
    item.accessGroup = parsed.accessGroup.value_or("");
    item.accessible = parsed.accessible.value_or(kSecAttrAccessibleWhenUnlocked);
    // The data may be left out, which stores an item with empty data; a value of another type is
    // refused.
    if (auto it = attributes.find(kSecValueData); it != attributes.end()) {
        const auto* d = std::get_if<Foundation::Data>(&it->second);
        if (!d) return errSecParam;
        item.data = *d;
    }

    Session session;
    Store store;
    if (OSStatus s = session.load(store); s != errSecSuccess) return s;
    // Runs under the session's lock, so no other writer can add the same identity between this
    // check and the save.
    for (const auto& existing : store.items)
        if (sameIdentity(existing, item)) return errSecDuplicateItem;
    // The first item of a new store gets 1 and leaves 2 as the next number; both reach the file in
    // the same save.
    item.reference = store.nextReference++;
    store.items.push_back(item);
    if (OSStatus s = session.save(store); s != errSecSuccess) return s;
    return returnValue(attributes, item, result);
}

OSStatus SecItemCopyMatching(const KeychainDictionary& query, KeychainValue* result) {
    Match match;
    if (OSStatus s = parseQuery(query, match, true); s != errSecSuccess) return s;
    // Refused before the file is read. Otherwise a query with both flags would be a parameter
    // error when an item matches but "not found" when none does.
    if (flag(query, kSecReturnData) && flag(query, kSecReturnPersistentRef)) return errSecParam;
    Session session;
    Store store;
    if (OSStatus s = session.load(store); s != errSecSuccess) return s;
    // The first match in stored order wins, and new items are appended, so that is the earliest
    // added of several.
    for (const auto& item : store.items)
        if (match(item)) return returnValue(query, item, result);
    return errSecItemNotFound;
}

OSStatus SecItemUpdate(const KeychainDictionary& query, const KeychainDictionary& attributesToUpdate) {
    Match match;
    if (OSStatus s = parseQuery(query, match, false); s != errSecSuccess) return s;
    // Every new value is checked before any item is touched. The std::get calls below rely on it,
    // as they throw on another type. The class and the reference fall through to false and so
    // cannot be updated.
    for (const auto& [key, value] : attributesToUpdate) {
        bool ok = key == kSecValueData ? std::holds_alternative<Foundation::Data>(value)
                  : (key == kSecAttrService || key == kSecAttrAccount || key == kSecAttrAccessGroup)
                      ? std::holds_alternative<std::string>(value)
                  : key == kSecAttrAccessible ? (std::holds_alternative<std::string>(value) &&
                                                 isAccessibility(std::get<std::string>(value)))
                                              : false;
        if (!ok) return errSecParam;
    }

    Session session;
    Store store;
    if (OSStatus s = session.load(store); s != errSecSuccess) return s;
    bool found = false;
    bool changed = false;
    // Sets `field` to `value`, noting whether that changed it.
    auto set = [&changed](auto& field, const auto& value) {
        if (field == value) return;
        field = value;
        changed = true;
    };
    for (auto& item : store.items) {
        // Each matching item gets the new values, not just the first one.
        if (!match(item)) continue;
        found = true;
        for (const auto& [key, value] : attributesToUpdate) {
            if (key == kSecValueData) set(item.data, std::get<Foundation::Data>(value));
            else if (key == kSecAttrService) set(item.service, std::get<std::string>(value));
            else if (key == kSecAttrAccount) set(item.account, std::get<std::string>(value));
            else if (key == kSecAttrAccessGroup) set(item.accessGroup, std::get<std::string>(value));
            else if (key == kSecAttrAccessible) set(item.accessible, std::get<std::string>(value));
        }
    }
    if (!found) return errSecItemNotFound;
    // Items updated to what they hold already: the file (and its durable
    // write) stays as it is.
    if (!changed) return errSecSuccess;
    // Compares every pair after the change. With accounts "a" and "b" under one service, a query
    // by service that sets the account to "c" makes them the same item and is refused. The changes
    // exist only in memory at this point, so the file keeps its old content.
    for (std::size_t i = 0; i < store.items.size(); ++i)
        for (std::size_t j = i + 1; j < store.items.size(); ++j)
            if (sameIdentity(store.items[i], store.items[j])) return errSecDuplicateItem;
    return session.save(store);
}

OSStatus SecItemDelete(const KeychainDictionary& query) {
    Match match;
    if (OSStatus s = parseQuery(query, match, false); s != errSecSuccess) return s;
    Session session;
    Store store;
    if (OSStatus s = session.load(store); s != errSecSuccess) return s;
    auto before = store.items.size();
    // Removes every match, so a query with the class alone empties the keychain. An unchanged size
    // then means nothing matched, and the file is not written.
    std::erase_if(store.items, match);
    if (store.items.size() == before) return errSecItemNotFound;
    return session.save(store);
}

} // namespace Security
