#pragma once

#include <sys/stat.h>

#include <filesystem>

namespace TestSupport {

// The inode of a file, 0 when there is none: a file replaced by a write (a
// new file renamed over it) has a new one, a file left in place keeps it.
inline ino_t inodeOf(const std::filesystem::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

} // namespace TestSupport
