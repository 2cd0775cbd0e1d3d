#pragma once

#include "Platform/Foundation/Coding/PropertyList.hpp"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace Foundation {

// Settings of the app: property-list values by text key, one file per suite in
// Library/Preferences of the sandbox ("standard.json" for the standard
// defaults, "<suite>.json" for a named suite), in PropertyListJSON form.
//
// Thread-safe. Changes are kept in memory at once and written shortly after,
// so that a burst of changes rewrites the file once; `synchronize` writes them
// at once, and so does an orderly exit of the process. Every write replaces the
// file atomically, so a crash of the process at any moment leaves the last
// written state, never a broken file; the file is flushed to the disk on a
// background thread shortly after (FileManager's Flush::inBackground), so that
// no caller waits for the disk. A file that cannot be read when the suite is
// opened is set aside under a new name (never deleted), reported to the system
// log, and the suite starts empty.
//
// A long text (`ownFileThreshold` bytes or more) is kept in a file of its own
// in "<suite>.values/" beside the settings file, named after its key, and is
// read only when asked for: a change to another key does not write it again,
// and opening the suite does not read it. A key stays in its own file while it
// holds a text; a setting file that still holds long texts inline (as written
// before) is read as it is and its long texts move to their own files with the
// next write. Own files are written before the settings file, each
// atomically: a crash between them leaves a text up to one change ahead of
// the other settings (each value is still one that was set), and a key found
// both inline and in its own file (a move interrupted) takes its own file.
class UserDefaults : public std::enable_shared_from_this<UserDefaults> {
public:
    // The standard defaults of the current sandbox root. The shared instances
    // belong to one root: when the root changes (every test has its own), the
    // next call opens the files of the new root.
    static std::shared_ptr<UserDefaults> standard();
    // A named suite: letters, digits, ".", "_" and "-", not starting with "."
    // and not "standard"; none for any other name.
    static std::shared_ptr<UserDefaults> suite(std::string_view suiteName);
    // Writes what the shared instances hold and forgets them, so that the next
    // call reads the files again (as a new process would). Handles taken
    // before must not be used afterwards.
    static void resetShared();

    // How long after the first unwritten change the file is written.
    static constexpr double coalescingDelay = 0.05;
    // From this length on, a text is kept in its own file.
    static constexpr std::size_t ownFileThreshold = 16 * 1024;

    ~UserDefaults();
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    const std::filesystem::path& filePath() const { return path_; }
    // The folder of the texts kept in their own files.
    const std::filesystem::path& valuesFolderPath() const { return valuesFolder_; }

    std::optional<PropertyListValue> objectForKey(std::string_view key) const;
    void setObject(PropertyListValue value, std::string_view key);
    void removeObjectForKey(std::string_view key);

    // Conversions as the platform makes them: a text only from a text; a
    // number from a whole or real number or a boolean (0 when absent or not a
    // number); a boolean also from the texts "YES", "true" and "1"
    // (case-insensitive) and from non-zero numbers.
    std::optional<std::string> stringForKey(std::string_view key) const;
    std::int64_t integerForKey(std::string_view key) const;
    double doubleForKey(std::string_view key) const;
    bool boolForKey(std::string_view key) const;
    std::optional<Data> dataForKey(std::string_view key) const;
    std::optional<Date> dateForKey(std::string_view key) const;
    std::optional<PropertyListArray> arrayForKey(std::string_view key) const;
    std::optional<PropertyListDictionary> dictionaryForKey(std::string_view key) const;

    // Every key and value (reads every text kept in its own file).
    PropertyListDictionary dictionaryRepresentation() const;
    // Every key, in order, without reading any value.
    std::vector<std::string> keys() const;

    // In one step: when the value under `key` equals `expected` (none: the key
    // is absent), stores `desired` (none: removes the key) and returns true;
    // otherwise changes nothing and returns false.
    bool compareAndSet(std::string_view key, const std::optional<PropertyListValue>& expected,
                       std::optional<PropertyListValue> desired);

    // Writes unwritten changes now; false when the file could not be written
    // (the changes stay in memory and are tried again with the next write).
    bool synchronize();

    // How many times this instance has replaced one of its files.
    std::uint64_t fileWriteCount() const { return fileWrites_.load(); }

    struct Registry;

private:
    UserDefaults(std::filesystem::path root, std::filesystem::path path);
    static std::shared_ptr<UserDefaults> shared(const std::string& fileName);

    void load();
    void loadValuesFolder();
    void changed();  // with mutex_ held
    bool flush();
    void abandon();
    // With mutex_ held: makes the value of `key` present in values_ when it is
    // kept in its own file that was not read yet.
    void readOwnFile(std::string_view key) const;
    // With mutex_ held: records that `key` now holds `value` (none: removed).
    void noteChange(std::string_view key, const PropertyListValue* value);
    // The file of a key's own text; none for a key whose name cannot be a file name.
    std::optional<std::filesystem::path> ownFilePath(std::string_view key) const;

    const std::filesystem::path root_;
    const std::filesystem::path path_;
    const std::filesystem::path valuesFolder_;
    // Whether the root was there when the instance was made: a root removed
    // later (the sandbox was deleted) has nothing left to keep the settings in.
    const bool rootExisted_;
    mutable std::mutex mutex_;
    mutable PropertyListDictionary values_;
    // Keys kept in their own files; those not read yet are also in unread_.
    std::set<std::string, std::less<>> ownFileKeys_;
    mutable std::set<std::string, std::less<>> unread_;
    // Keys whose own file is to be written (or removed, when no longer in ownFileKeys_).
    std::set<std::string, std::less<>> unwrittenOwnFiles_;
    // Whether the settings file itself has unwritten changes.
    bool mainUnwritten_ = false;
    bool flushScheduled_ = false;
    std::mutex writeMutex_;
    std::atomic<std::uint64_t> fileWrites_{0};
};

} // namespace Foundation
