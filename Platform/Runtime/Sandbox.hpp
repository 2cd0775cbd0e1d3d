#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

namespace Runtime::Sandbox {

// The app's sandbox root: $ZAVE_HOME, else ${XDG_DATA_HOME:-$HOME/.local/share}/zave;
// without HOME, a folder of this user alone in the temporary folder ("zave-"
// and the user id).
// Read on every call, so that a test that points ZAVE_HOME elsewhere is honoured.
// Folders the sandbox makes are private to the user (mode 0700), files 0600.
std::filesystem::path root();

// Folders inside the root, created on first use.
std::filesystem::path documents();          // Documents
std::filesystem::path library();            // Library
std::filesystem::path applicationSupport(); // Library/Application Support
std::filesystem::path caches();             // Library/Caches
std::filesystem::path preferences();        // Library/Preferences
std::filesystem::path logs();               // Library/Logs

// Makes the folder and every missing folder above it with mode 0700, whatever
// the umask; folders that already exist are left as they are. An error when a
// part of the path is not a folder or cannot be made.
std::error_code createPrivateDirectories(const std::filesystem::path& path);

// Moves an unreadable file out of the way, beside itself, under a name nothing
// else uses: its name, ".corrupt-" and the UTC time (and "-n" when taken).
// Returns the new path, or the reason it could not be moved.
std::filesystem::path setAside(const std::filesystem::path& path, std::error_code& error);

// Why the sandbox cannot hold the app's data.
struct Problem {
    std::filesystem::path path;
    std::string reason;
    // "The data folder <path> cannot be used: <reason>"
    std::string message() const;
};

// Checks that the root is (or can be made) a folder the app can write in, by
// making its folders and a scratch file; nothing when it is usable.
std::optional<Problem> check();

} // namespace Runtime::Sandbox
