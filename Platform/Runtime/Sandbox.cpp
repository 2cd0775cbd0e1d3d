/*
 * Finds the sandbox root from the settings at each call, makes its folders on demand, moves
 * unreadable files aside and tests whether the root can be written in. The folder functions go
 * through root(), so each call resolves the root again and remakes whatever is gone. They drop
 * creation errors and still return the path; check() goes through the same resolution and creation
 * but hands the first error back as a Problem.
 */
#include "Platform/Runtime/Sandbox.hpp"
#include "Platform/Runtime/Settings.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Runtime::Sandbox {
namespace fs = std::filesystem;

namespace {
fs::path ensured(const fs::path& path) {
    (void)createPrivateDirectories(path);
    return path;
}
} // namespace

// Climbs from the path to the nearest folder that exists, then makes the missing ones from the top
// down. With only /a present, /a/b/c collects /a/b/c and /a/b, and the reversed loop makes /a/b
// first. A relative path ends the climb when its parent is empty.
std::error_code createPrivateDirectories(const fs::path& path) {
    std::vector<fs::path> missing;
    fs::path current = path;
    struct stat st;
    while (!current.empty()) {
        if (::stat(current.c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode)) return std::make_error_code(std::errc::not_a_directory);
            break;
        }
        // A plain file in the middle of the path gives ENOTDIR here; the generic category lets
        // check() compare it with std::errc::not_a_directory.
        if (errno != ENOENT) return std::error_code(errno, std::generic_category());
        missing.push_back(current);
        fs::path parent = current.parent_path();
        // The parent of "/" is "/" itself, so without this the climb would not end.
        if (parent == current) break;
        current = parent;
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        if (::mkdir(it->c_str(), 0700) != 0) {
            // Another process or thread may have made the folder since the climb; it counts as
            // existing and keeps its mode.
            if (errno == EEXIST && ::stat(it->c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
            return std::error_code(errno, std::generic_category());
        }
        // The umask may have taken bits away; the folder is the user's alone either way.
        if (::chmod(it->c_str(), 0700) != 0) return std::error_code(errno, std::generic_category());
    }
    return {};
}

namespace {
// The root's path; `temporary` tells that it is the last fallback, in a folder
// every user can write in.
fs::path resolvedRoot(bool& temporary) {
    temporary = false;
    const auto settings = Settings::environment();
    if (settings.home) return fs::path(*settings.home);
    if (settings.dataHome) return fs::path(*settings.dataHome) / "zave";
    if (settings.userHome) return fs::path(*settings.userHome) / ".local" / "share" / "zave";
    temporary = true;
    return fs::temp_directory_path() / ("zave-" + std::to_string(::getuid()));
}
} // namespace

fs::path root() {
    bool temporary;
    return ensured(resolvedRoot(temporary));
}

fs::path documents() { return ensured(root() / "Documents"); }
fs::path library() { return ensured(root() / "Library"); }
fs::path applicationSupport() { return ensured(root() / "Library" / "Application Support"); }
fs::path caches() { return ensured(root() / "Library" / "Caches"); }
fs::path preferences() { return ensured(root() / "Library" / "Preferences"); }
fs::path logs() { return ensured(root() / "Library" / "Logs"); }

fs::path setAside(const fs::path& path, std::error_code& error) {
    char stamp[32];
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &tm);
    std::string base = path.string();
    base.append(".corrupt-").append(stamp);
    fs::path aside = base;
    for (int n = 1;; ++n) {
        struct stat st;
        // lstat, not stat, so that a symbolic link pointing nowhere still counts as a taken name.
        // Later tries end in "-1", "-2" and so on.
        if (::lstat(aside.c_str(), &st) != 0) break;
        std::string numbered = base;
        numbered.append("-").append(std::to_string(n));
        aside = numbered;
    }
    error.clear();
    // The new path is returned even when the rename fails, so callers must look at `error` first.
    fs::rename(path, aside, error);
    return aside;
}

std::string Problem::message() const { return "The data folder " + path.string() + " cannot be used: " + reason; }

std::optional<Problem> check() {
    bool temporary;
    const fs::path base = resolvedRoot(temporary);
    if (auto error = createPrivateDirectories(base))
        return Problem{base, error == std::errc::not_a_directory ? std::string("it or a folder above it is not a folder") : error.message()};
    struct stat st;
    if (::stat(base.c_str(), &st) != 0) return Problem{base, std::strerror(errno)};
    // In the shared temporary folder another user may have made the folder first.
    if (temporary && (st.st_uid != ::getuid() || (st.st_mode & 077) != 0))
        return Problem{base, "it belongs to another user or others can use it"};
    for (const char* folder : {"Documents", "Library/Application Support", "Library/Caches", "Library/Preferences",
                               "Library/Logs"}) {
        if (auto error = createPrivateDirectories(base / folder))
            return Problem{base / folder, error.message()};
    }
    std::string scratch = (base / ".zave-check-XXXXXX").string();
    // mkstemp writes the chosen name over the X's, so the string must be writable, and unlink
    // below then removes that very file.
    const int fd = ::mkstemp(scratch.data());
    if (fd < 0) return Problem{base, std::strerror(errno)};
    const bool written = ::write(fd, "ok", 2) == 2;
    // Kept before close and unlink, which may change errno.
    const int writeError = errno;
    ::close(fd);
    ::unlink(scratch.c_str());
    if (!written) return Problem{base, std::strerror(writeError)};
    return std::nullopt;
}

} // namespace Runtime::Sandbox
