#pragma once

#include "Platform/Foundation/Coding/JSONDecoder.hpp"
#include "Platform/Foundation/Coding/JSONEncoder.hpp"
#include "Quivet/Sources/Shared/LockedFile.hpp"

#include <functional>
#include <optional>
#include <string>
#include <type_traits>

namespace Quivet {

// Reading and writing the whole JSON document of a locked file.
template <class T>
struct MutexFileHandler {
    // The stored value; nothing for an empty file; the reader's error for
    // bytes that are not a document of T.
    std::function<tl::expected<std::optional<T>, Foundation::Error>()> read;
    // Encodes the value (failing before the file is touched) and replaces the content.
    std::function<tl::expected<void, Foundation::Error>(const T&)> write;
    // The locked file itself, for work that handles its bytes directly; none
    // for handlers made without a file.
    std::optional<LockedFile> file;

    static MutexFileHandler live(const LockedFile& file) {
        MutexFileHandler handler;
        handler.read = [file]() -> tl::expected<std::optional<T>, Foundation::Error> {
            auto bytes = file.read();
            if (!bytes) return tl::unexpected(std::move(bytes.error()));
            if (bytes->isEmpty()) return std::optional<T>();
            auto value = Foundation::JSONDecoder().decode<T>(*bytes);
            if (!value) return tl::unexpected(value.error().asError());
            return std::optional<T>(std::move(*value));
        };
        handler.write = [file](const T& value) -> tl::expected<void, Foundation::Error> {
            auto bytes = Foundation::JSONEncoder().encode(value);
            if (!bytes) return tl::unexpected(bytes.error().asError());
            return file.write(*bytes);
        };
        handler.file = file;
        return handler;
    }
};

// One JSON file of type T, used under the file's exclusive lock: each access
// opens, locks, runs its work and closes the file. Holds only the path.
template <class T>
struct FileStorage {
    using Work = std::function<tl::expected<void, Foundation::Error>(const MutexFileHandler<T>&)>;

    std::function<tl::expected<void, Foundation::Error>(bool shouldBlock, const Work& work)> _withExclusiveAccess;

    static FileStorage live(std::string path) {
        FileStorage storage;
        storage._withExclusiveAccess = [path = std::move(path)](bool shouldBlock,
                                                                const Work& work) -> tl::expected<void, Foundation::Error> {
            auto file = LockedFile::open(shouldBlock, path);
            if (!file) return tl::unexpected(std::move(file.error()));
            auto result = work(MutexFileHandler<T>::live(*file));
            file->fileHandle.reset();  // closes the descriptor, which releases the lock
            return result;
        };
        return storage;
    }

    // Runs `work` under the lock and returns its value or its error.
    template <class R>
    tl::expected<R, Foundation::Error> withExclusiveAccess(
        bool shouldBlock, const std::function<tl::expected<R, Foundation::Error>(const MutexFileHandler<T>&)>& work) const {
        if constexpr (std::is_void_v<R>) {
            return _withExclusiveAccess(shouldBlock, work);
        } else {
            std::optional<R> value;
            auto result = _withExclusiveAccess(shouldBlock, [&](const MutexFileHandler<T>& handler) -> tl::expected<void, Foundation::Error> {
                auto produced = work(handler);
                if (!produced) return tl::unexpected(std::move(produced.error()));
                value = std::move(*produced);
                return {};
            });
            if (!result) return tl::unexpected(std::move(result.error()));
            return std::move(*value);
        }
    }
};

} // namespace Quivet
