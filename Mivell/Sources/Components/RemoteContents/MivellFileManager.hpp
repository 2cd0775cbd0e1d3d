#pragma once

#include "Platform/Foundation/Values/Data.hpp"
#include "Platform/Foundation/Values/Error.hpp"

#include <tl/expected.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace Mivell {

// The file operations of the remote contents; replaceable in tests.
class MivellFileManager {
public:
    virtual ~MivellFileManager() = default;

    virtual bool fileExists(const std::string& path) const = 0;
    virtual tl::expected<void, Foundation::Error> removeItem(const std::string& path) const = 0;
    virtual tl::expected<void, Foundation::Error> createDirectory(const std::string& path,
                                                                  bool withIntermediateDirectories) const = 0;
    // Only when an entry exists there and it is a directory.
    virtual bool directoryExists(const std::string& path) const = 0;
    virtual tl::expected<void, Foundation::Error> excludeFromBackup(const std::string& path) const = 0;
    // The whole file, or nothing when it cannot be read.
    virtual std::optional<Foundation::Data> contents(const std::string& path) const = 0;
    // The size of the regular file at `path` that can be opened for reading;
    // nothing otherwise. Reads none of its bytes.
    virtual std::optional<std::int64_t> readableFileSize(const std::string& path) const = 0;
    // Puts `bytes` at `path` durably and atomically (temporary file beside it,
    // flushed, renamed over it): a failure or a crash leaves the old file whole.
    virtual tl::expected<void, Foundation::Error> replaceFile(const std::string& path,
                                                              const Foundation::Data& bytes) const = 0;
    // The user's Documents folder in the sandbox.
    virtual std::string documentsDirectory() const = 0;

    // The platform's file manager.
    static std::shared_ptr<MivellFileManager> platform();
};

} // namespace Mivell
