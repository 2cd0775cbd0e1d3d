/*
 * Wraps POSIX calls and std::filesystem so that failures come back as errors carrying the errno
 * value, the path and the system's text. Writing goes through writeAtomically, which fills a
 * temporary file beside the target and renames it into place; createFile is a thin layer over it.
 * Replacements made in background mode are handed to one process-wide BackgroundFlush, which
 * gathers them and flushes them from a timer, on request or at exit. FileManager itself holds no
 * state, so the shared pieces are that object's pending set and its two locks.
 */
#include "Platform/Foundation/System/FileManager.hpp"

#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Runtime/Log.hpp"
#include "Platform/Runtime/Sandbox.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace Foundation {
namespace fs = std::filesystem;

namespace {

// Linux lets ordinary processes set attributes of their own only under the "user." prefix.
constexpr const char* excludedFromBackupAttribute = "user.zave.excludedFromBackup";

// Takes the code by value, so errno is read at the call, before building the text can change it.
// For ENOENT the message reads like: Cannot open "/a/b": No such file or directory.
Error systemError(int code, std::string_view what, std::string_view path) {
    return Error(fileManagerErrorDomain, code,
                 std::string(what) + " \"" + std::string(path) + "\": " + std::strerror(code));
}

// The root is asked for on each call, so the result follows the current sandbox root. The return
// after the switch is reached only by a value outside the enumeration.
fs::path folder(SearchPathDirectory directory) {
    switch (directory) {
    case SearchPathDirectory::documentDirectory: return Runtime::Sandbox::root() / "Documents";
    case SearchPathDirectory::libraryDirectory: return Runtime::Sandbox::root() / "Library";
    case SearchPathDirectory::applicationSupportDirectory: return Runtime::Sandbox::root() / "Library" / "Application Support";
    case SearchPathDirectory::cachesDirectory: return Runtime::Sandbox::root() / "Library" / "Caches";
    }
    return Runtime::Sandbox::root();
}

int retryingClose(int fd) {
    return ::close(fd);  // close is not retried on EINTR: the descriptor is gone either way
}

// One write may take only part of the bytes: if 60 of 100 are taken, the next round writes 40 from
// offset 60. A false result leaves errno set for the caller to report.
bool writeAll(int fd, std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// The folder holding `file`: "." for a bare name.
fs::path folderOf(const fs::path& file) { return file.parent_path().empty() ? fs::path(".") : file.parent_path(); }

// Flushes a file or folder to the disk: 0, or the reason it could not.
int flushToDisk(const fs::path& path, int openFlags) {
    // fsync acts on the file rather than on the descriptor that wrote it, so a fresh read-only
    // descriptor is enough, for folders too.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | openFlags);
    if (fd < 0) return errno;
    // The reason is kept before closing, which may overwrite errno.
    int code = ::fsync(fd) == 0 ? 0 : errno;
    retryingClose(fd);
    return code;
}

// Flushes files replaced with Flush::inBackground on a background queue, once
// per burst of replacements, then removes the versions they replaced (their
// hidden names, with any an ended process left) and flushes each folder once.
class BackgroundFlush {
public:
    static BackgroundFlush& shared() {
        // The initialiser runs once, on first use, so the exit handler is registered once as well.
        static BackgroundFlush* flush = [] {
            auto* made = new BackgroundFlush;  // never destroyed: the exit handler and late threads use it
            std::atexit([] { (void)shared().flushNow(); });
            return made;
        }();
        return *flush;
    }

    void add(fs::path file) {
        std::lock_guard lock(mutex_);
        // A set, so a file replaced several times before the flush is flushed once. While a timer
        // is pending nothing more is scheduled: with the delay of 0.5 s, replacements at 0, 0.1
        // and 0.4 s share the flush due at 0.5 s.
        files_.insert(std::move(file));
        if (scheduled_) return;
        scheduled_ = true;
        queue_.asyncAfter(Dispatch::DispatchTime::now() + FileManager::backgroundFlushDelay, [this] {
            {
                // Cleared before the flush starts, so a file added while it runs gets a timer of
                // its own. The block ends before flushNow, which takes this non-recursive mutex
                // itself.
                std::lock_guard unscheduling(mutex_);
                scheduled_ = false;
            }
            (void)flushNow();
        });
    }

    bool flushNow() {
        // Taken before mutex_, the one order in which both are held; taking them the other way
        // round elsewhere could deadlock.
        std::lock_guard flushing(flushing_);
        std::map<fs::path, std::vector<fs::path>> byFolder;
        {
            // Held only while the pending files are taken over, so add never waits for the disk
            // work below.
            std::lock_guard lock(mutex_);
            for (const auto& file : files_) byFolder[folderOf(file)].push_back(file);
            files_.clear();
        }
        bool complete = true;
        auto check = [&complete](int code, std::string_view what, const fs::path& path) {
            // A file or folder removed since has nothing left to keep.
            if (code == 0 || code == ENOENT) return;
            Runtime::Log::write(Runtime::Log::Level::error, "Foundation", "FileManager",
                                systemError(code, what, path.string()).localizedDescription());
            complete = false;
        };
        // The order matters: the new files are flushed before the names of their old versions go,
        // and the folder comes last so that one flush covers both the renames and the removals.
        for (const auto& [folder, files] : byFolder) {
            std::vector<std::string> prefixes;
            for (const auto& file : files) {
                check(flushToDisk(file, 0), "Cannot flush", file);
                prefixes.push_back(replacedPrefix(file));
            }
            std::error_code ec;
            for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
                const std::string name = it->path().filename().string();
                // For a.json the prefix is ".a.json.replaced.", which matches names from whatever
                // process made them, since the process id comes after it.
                if (std::any_of(prefixes.begin(), prefixes.end(), [&](const auto& p) { return name.starts_with(p); }))
                    (void)::unlink(it->path().c_str());
            }
            check(flushToDisk(folder, O_DIRECTORY), "Cannot flush the folder", folder);
        }
        return complete;
    }

    // The name under which `file`'s replaced version waits for its removal.
    static fs::path replacedName(const fs::path& file) {
        static std::atomic<std::uint64_t> counter{0};
        std::string name = replacedPrefix(file);
        name += std::to_string(::getpid());
        name += '.';
        name += std::to_string(counter.fetch_add(1));
        return file.parent_path() / name;
    }

private:
    static std::string replacedPrefix(const fs::path& file) { return "." + file.filename().string() + ".replaced."; }

    Dispatch::DispatchQueue queue_{"Foundation.FileManager.flush", Dispatch::DispatchQoS::utility};
    std::mutex mutex_;     // files_, scheduled_
    std::mutex flushing_;  // one flush at a time, so that flushNow waits for one under way
    std::set<fs::path> files_;
    // True from the add that starts a timer until that timer's block begins.
    bool scheduled_ = false;
};

} // namespace

FileManager& FileManager::defaultManager() {
    static FileManager manager;
    return manager;
}

std::vector<URL> FileManager::urls(SearchPathDirectory directory, SearchPathDomainMask) const {
    return {URL::fileURLWithPath(folder(directory).string(), true)};
}

tl::expected<URL, Error> FileManager::url(SearchPathDirectory directory, SearchPathDomainMask,
                                          const std::optional<URL>&, bool create) const {
    fs::path path = folder(directory);
    // Without create, the URL is returned whether or not the folder exists.
    if (create) {
        if (auto made = createDirectory(path.string(), true); !made) return tl::unexpected(made.error());
    }
    return URL::fileURLWithPath(path.string(), true);
}

bool FileManager::fileExists(std::string_view path) const {
    struct stat st;
    // stat follows symbolic links, so a link whose target is gone counts as not existing.
    return ::stat(std::string(path).c_str(), &st) == 0;
}

bool FileManager::fileExists(std::string_view path, bool& isDirectory) const {
    struct stat st;
    // On failure isDirectory keeps the caller's value. A link to a folder counts as a folder.
    if (::stat(std::string(path).c_str(), &st) != 0) return false;
    isDirectory = S_ISDIR(st.st_mode);
    return true;
}

tl::expected<void, Error> FileManager::createDirectory(std::string_view path, bool withIntermediateDirectories,
                                                       const FileAttributes& attributes) const {
    // Folders of the sandbox are the user's alone unless asked otherwise.
    const mode_t mode = attributes.posixPermissions.value_or(0700);
    if (withIntermediateDirectories) {
        if (auto ec = Runtime::Sandbox::createPrivateDirectories(fs::path(path)))
            return tl::unexpected(systemError(ec.value(), "Cannot create folder", path));
        // Requested permissions apply to the last folder only; parents made on the way keep the
        // mode createPrivateDirectories gave them.
        if (attributes.posixPermissions && ::chmod(std::string(path).c_str(), mode) != 0)
            return tl::unexpected(systemError(errno, "Cannot set permissions of", path));
        return {};
    }
    // Here an existing item (EEXIST) or a missing parent (ENOENT) is an error.
    if (::mkdir(std::string(path).c_str(), mode) != 0) return tl::unexpected(systemError(errno, "Cannot create folder", path));
    // The umask may have taken bits away.
    if (::chmod(std::string(path).c_str(), mode) != 0) return tl::unexpected(systemError(errno, "Cannot set permissions of", path));
    return {};
}

bool FileManager::createFile(std::string_view path, const std::optional<Data>& contents,
                             const FileAttributes& attributes) const {
    std::span<const std::uint8_t> bytes;
    // Without contents the span stays empty and an empty file is made. The write uses the default
    // flush mode, so it waits for the disk.
    if (contents) bytes = std::span<const std::uint8_t>(contents->data(), contents->count());
    auto written = writeAtomically(path, bytes, attributes.posixPermissions.value_or(0600));
    if (!written) {
        Runtime::Log::write(Runtime::Log::Level::error, "Foundation", "FileManager", written.error().localizedDescription());
        return false;
    }
    return true;
}

tl::expected<Data, Error> FileManager::contents(std::string_view path) const {
    int fd = ::open(std::string(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return tl::unexpected(systemError(errno, "Cannot open", path));
    struct stat st;
    // Opening a folder read-only succeeds, so folders have to be turned away here.
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        int code = S_ISDIR(st.st_mode) ? EISDIR : errno;
        retryingClose(fd);
        return tl::unexpected(systemError(code, "Cannot read", path));
    }
    std::vector<std::uint8_t> bytes;
    // The size is only a hint for the reservation. The loop reads until read returns 0, which also
    // covers a file that grows meanwhile or, like those in /proc, reports size 0.
    bytes.reserve(static_cast<std::size_t>(st.st_size));
    std::uint8_t buffer[64 * 1024];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            int code = errno;
            retryingClose(fd);
            return tl::unexpected(systemError(code, "Cannot read", path));
        }
        if (n == 0) break;
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    retryingClose(fd);
    return Data(std::move(bytes));
}

tl::expected<void, Error> FileManager::removeItem(std::string_view path) const {
    std::error_code ec;
    // symlink_status looks at the link itself, so a dangling link can be removed. The check is
    // needed because remove_all treats a missing path as success.
    if (!fs::exists(fs::symlink_status(fs::path(path), ec)))
        return tl::unexpected(systemError(ENOENT, "Cannot remove", path));
    fs::remove_all(fs::path(path), ec);
    if (ec) return tl::unexpected(systemError(ec.value(), "Cannot remove", path));
    return {};
}

tl::expected<std::vector<std::string>, Error> FileManager::contentsOfDirectory(std::string_view path) const {
    std::error_code ec;
    std::vector<std::string> names;
    // A failure to open the folder or to advance leaves its reason in ec and ends the loop, so the
    // one check below covers both and no partial list is returned. Hidden names are included, "."
    // and ".." are not.
    for (fs::directory_iterator it(fs::path(path), ec), end; !ec && it != end; it.increment(ec))
        names.push_back(it->path().filename().string());
    if (ec) return tl::unexpected(systemError(ec.value(), "Cannot list", path));
    std::sort(names.begin(), names.end());
    return names;
}

tl::expected<ItemAttributes, Error> FileManager::attributesOfItem(std::string_view path) const {
    struct stat st;
    // lstat describes a symbolic link itself, not its target, unlike fileExists.
    if (::lstat(std::string(path).c_str(), &st) != 0) return tl::unexpected(systemError(errno, "Cannot read attributes of", path));
    ItemAttributes a;
    a.type = S_ISREG(st.st_mode) ? FileType::regular
             : S_ISDIR(st.st_mode) ? FileType::directory
             : S_ISLNK(st.st_mode) ? FileType::symbolicLink
                                   : FileType::other;
    a.size = static_cast<std::uint64_t>(st.st_size);
    a.modificationDate = Date::timeIntervalSince1970(static_cast<double>(st.st_mtim.tv_sec) +
                                                     static_cast<double>(st.st_mtim.tv_nsec) / 1e9);
    // Drops the file type and keeps the permission bits with setuid, setgid and sticky: 0100644
    // becomes 0644.
    a.posixPermissions = st.st_mode & 07777;
    return a;
}

tl::expected<void, Error> FileManager::setExcludedFromBackup(std::string_view path, bool excluded) const {
    const std::string p(path);
    // Both directions can be repeated: setxattr with flags 0 creates or overwrites the mark, and
    // removing an absent one (ENODATA) counts as success.
    if (excluded) {
        if (::setxattr(p.c_str(), excludedFromBackupAttribute, "1", 1, 0) != 0)
            return tl::unexpected(systemError(errno, "Cannot exclude from backup", path));
    } else if (::removexattr(p.c_str(), excludedFromBackupAttribute) != 0 && errno != ENODATA) {
        return tl::unexpected(systemError(errno, "Cannot include in backup", path));
    }
    return {};
}

tl::expected<bool, Error> FileManager::isExcludedFromBackup(std::string_view path) const {
    char value[4];
    ssize_t n = ::getxattr(std::string(path).c_str(), excludedFromBackupAttribute, value, sizeof value);
    // Only the single character 1 counts as the mark; another value that fits the buffer reads as
    // not excluded.
    if (n >= 0) return n == 1 && value[0] == '1';
    if (errno == ENODATA) return false;
    return tl::unexpected(systemError(errno, "Cannot read the backup mark of", path));
}

bool FileManager::flushBackgroundWrites() { return BackgroundFlush::shared().flushNow(); }

tl::expected<void, Error> FileManager::writeAtomically(std::string_view path, std::span<const std::uint8_t> bytes,
                                                       std::uint32_t permissions, Flush flush) {
    const fs::path target{std::string(path)};
    const fs::path directory = folderOf(target);
    // For /d/a.json the template is /d/.a.json.XXXXXX, and mkostemp writes the chosen name over
    // the six X in place. It lies beside the target because rename works only within one file
    // system. Each call gets its own file, so writers of the same target never mix their bytes and
    // the last rename wins.
    std::string temporaryName = ".";
    temporaryName += target.filename().string();
    temporaryName += ".XXXXXX";
    std::string temporary = (directory / temporaryName).string();

    int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return tl::unexpected(systemError(errno, "Cannot create a temporary file for", path));
    auto fail = [&](const char* what) {
        // Saved first, because close and unlink may change errno. This helper closes fd and is
        // therefore usable only while fd is open.
        int code = errno;
        retryingClose(fd);
        ::unlink(temporary.c_str());
        return tl::unexpected(systemError(code, what, path));
    };
    // mkostemp creates the file with mode 0600; fchmod sets the wanted mode without the umask
    // taking part, and before the file appears under its final name.
    if (::fchmod(fd, permissions) != 0) return fail("Cannot set permissions of");
    if (!writeAll(fd, bytes)) return fail("Cannot write");
    // Flushed before the rename, so that after a loss of power the target's name cannot lead to
    // contents that never reached the disk.
    if (flush == Flush::flushed && ::fsync(fd) != 0) return fail("Cannot flush");
    // close can still report a delayed write error. The descriptor is gone by then, so cleaning up
    // through fail would close it twice.
    if (retryingClose(fd) != 0) {
        int code = errno;
        ::unlink(temporary.c_str());
        return tl::unexpected(systemError(code, "Cannot write", path));
    }
    // Replaced in the background, the old version keeps a second name until
    // the background thread removes it: freeing a file's blocks may wait for
    // the device (a discard), which the caller does not wait for either.
    std::optional<fs::path> replaced;
    if (flush == Flush::inBackground) {
        replaced = BackgroundFlush::replacedName(target);
        if (::link(target.c_str(), replaced->c_str()) != 0) replaced.reset();  // nothing there yet, or kept as it is
    }
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        int code = errno;
        ::unlink(temporary.c_str());
        // The target still has its old contents under its own name, so the second name is dropped.
        if (replaced) ::unlink(replaced->c_str());
        return tl::unexpected(systemError(code, "Cannot replace", path));
    }
    if (flush == Flush::unflushed) return {};
    if (flush == Flush::inBackground) {
        // Added only after the rename, so that the flush opens the new file and not the old one.
        BackgroundFlush::shared().add(target);
        return {};
    }
    // Makes the rename itself durable. An error from here on means the new file is already in
    // place but may not survive a loss of power.
    if (int code = flushToDisk(directory, O_DIRECTORY); code != 0)
        return tl::unexpected(systemError(code, "Cannot flush the folder of", path));
    return {};
}

} // namespace Foundation
