#pragma once

#include "Platform/Foundation/Values/Data.hpp"
#include "Platform/Foundation/Values/Date.hpp"
#include "Platform/Foundation/Values/Error.hpp"
#include "Platform/Foundation/Values/URL.hpp"

#include <tl/expected.hpp>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Foundation {

// The app's folders inside its sandbox root (Runtime::Sandbox).
enum class SearchPathDirectory { documentDirectory, libraryDirectory, applicationSupportDirectory, cachesDirectory };
enum class SearchPathDomainMask { userDomainMask };

enum class FileType { regular, directory, symbolicLink, other };

// What can be set when an item is made.
struct FileAttributes {
    std::optional<std::uint32_t> posixPermissions;
};

// What an existing item reports.
struct ItemAttributes {
    FileType type = FileType::other;
    std::uint64_t size = 0;
    Date modificationDate;
    std::uint32_t posixPermissions = 0;
};

// Errors of the file manager are in this domain; the code is the errno value.
inline constexpr const char* fileManagerErrorDomain = "Foundation.FileManager";

// The file system as the app sees it. Paths are plain file-system paths
// (already decoded, never "file://" texts). Every failure carries the path and
// the system's reason.
class FileManager {
public:
    // The shared file manager.
    static FileManager& defaultManager();

    // The folder's URL inside the current sandbox root; empty for nothing.
    std::vector<URL> urls(SearchPathDirectory directory, SearchPathDomainMask domain) const;
    // The folder's URL, made (with intermediate folders) when `create` is set.
    // `appropriateFor` is accepted for the platform's shape and not used.
    tl::expected<URL, Error> url(SearchPathDirectory directory, SearchPathDomainMask domain,
                                 const std::optional<URL>& appropriateFor, bool create) const;

    bool fileExists(std::string_view path) const;
    bool fileExists(std::string_view path, bool& isDirectory) const;

    // Folders are made with mode 0700 and files with 0600 unless the attributes
    // say otherwise, whatever the umask.
    tl::expected<void, Error> createDirectory(std::string_view path, bool withIntermediateDirectories,
                                              const FileAttributes& attributes = {}) const;

    // Writes the file atomically (see writeAtomically) and replaces what was
    // there; false when it cannot be made (the reason goes to the system log).
    bool createFile(std::string_view path, const std::optional<Data>& contents,
                    const FileAttributes& attributes = {}) const;

    // The file's bytes, or an error.
    tl::expected<Data, Error> contents(std::string_view path) const;

    // Removes a file, or a folder with everything in it.
    tl::expected<void, Error> removeItem(std::string_view path) const;

    // Names of the items in a folder, sorted.
    tl::expected<std::vector<std::string>, Error> contentsOfDirectory(std::string_view path) const;

    tl::expected<ItemAttributes, Error> attributesOfItem(std::string_view path) const;

    // Marks an item so that device backups leave it out (an extended attribute
    // of the item). A file system that cannot keep the mark reports an error.
    tl::expected<void, Error> setExcludedFromBackup(std::string_view path, bool excluded) const;
    tl::expected<bool, Error> isExcludedFromBackup(std::string_view path) const;

    // Whether a replacement waits for the disk: `flushed` holds through a loss
    // of power, `unflushed` through a crash of the program only (enough for
    // files that can be made again, such as a cache's). `inBackground` holds
    // through a crash of the program at once and has a background thread flush
    // the file and its folder shortly after (`backgroundFlushDelay`; a burst of
    // writes is flushed once) and remove the version it replaced, which keeps
    // a hidden second name till then, so that the caller never waits for the
    // disk.
    enum class Flush { flushed, unflushed, inBackground };

    // How long after an `inBackground` replacement its flush starts.
    static constexpr double backgroundFlushDelay = 0.5;

    // Durable, atomic replacement of a file: the bytes go to a temporary file
    // beside it (created with `permissions`), which is flushed to disk, renamed
    // over the target, and the folder is flushed too. A crash at any moment
    // leaves either the old file or the new one, never a mix. `unflushed`
    // skips both flushes; `inBackground` leaves them to the background thread:
    // the new file is in place at once and on the disk once that flush ran.
    static tl::expected<void, Error> writeAtomically(std::string_view path, std::span<const std::uint8_t> bytes,
                                                     std::uint32_t permissions = 0600, Flush flush = Flush::flushed);

    // Flushes, on the calling thread, every `inBackground` replacement not
    // flushed yet, after any flush already under way; false when one could not
    // be flushed (the reason goes to the system log). Runs at the process's
    // orderly exit too.
    static bool flushBackgroundWrites();
};

} // namespace Foundation
