#include "Ostrel/Sources/Core/DiskCache.hpp"

#include "Mornel/Sources/Concurrency/OSCompatibleLock.hpp"
#include "Platform/Crypto/Crypto.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Foundation/System/Bundle.hpp"
#include "Platform/Foundation/System/FileManager.hpp"
#include "Platform/Foundation/Coding/JSONDecoder.hpp"
#include "Platform/Foundation/Coding/JSONEncoder.hpp"
#include "Platform/Foundation/Values/Text.hpp"
#include "Platform/Foundation/Values/URL.hpp"
#include "Platform/Runtime/FatalError.hpp"
#include "Platform/Runtime/Log.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <functional>
#include <iostream>
#include <map>
#include <span>

namespace Ostrel {

struct DiskCache::State {
    // Guards requestCallbacks.
    Mornel::OSCompatibleLock lock;
    std::map<std::string, AnyCompletion> requestCallbacks;
    // Serialise the stores of one entry, so that its two files stay a pair,
    // while stores of other entries go on beside them (the downloads of a
    // bulk lookup store from several threads at once). An entry takes the
    // lock its file name picks.
    std::array<Mornel::OSCompatibleLock, 16> storeLocks;

    Mornel::OSCompatibleLock& storeLock(const std::string& name) {
        return storeLocks[std::hash<std::string>{}(name) % storeLocks.size()];
    }
};

namespace {

// An entry's metadata file: one JSON object of texts.
std::optional<Metadata> decodeMetadata(const Foundation::Data& data) {
    auto metadata = Foundation::JSONDecoder().decode<Metadata>(data);
    if (!metadata) return std::nullopt;
    return std::move(*metadata);
}

bool writeAllBytes(int fd, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    return true;
}

// Writes a file that has no name yet and gives it its name once it is whole,
// so that a reader never finds a part of it: one change to the folder, and a
// crash in between leaves nothing behind. A name that is taken already is
// replaced through a temporary name and a rename, the bytes still written
// once. False, having changed nothing, when the file system cannot do this
// (the caller then writes the file the usual way).
bool writeUnnamedThenName(const std::string& folder, const std::string& path, std::span<const std::uint8_t> bytes) {
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const std::string unnamed = "/proc/self/fd/" + std::to_string(fd);
    bool named = writeAllBytes(fd, bytes) && ::linkat(AT_FDCWD, unnamed.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0;
    if (!named && errno == EEXIST) {
        const auto slash = path.find_last_of('/');
        std::string temporary = path.substr(0, slash + 1) + "." + path.substr(slash + 1) + "." +
                                std::to_string(::getpid()) + "-" + std::to_string(fd) + ".tmp";
        if (::linkat(AT_FDCWD, unnamed.c_str(), AT_FDCWD, temporary.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            named = ::rename(temporary.c_str(), path.c_str()) == 0;
            if (!named) ::unlink(temporary.c_str());
        }
    }
    ::close(fd);
    return named;
}

// Replaces one of an entry's files atomically (a reader finds the old file or
// the new one, never a part), without waiting for the disk: whatever a loss of
// power takes from the cache is fetched again, while four flushes an entry
// (each file and its folder) held every download of a bulk lookup behind the
// disk. A failure is logged.
void writeEntryFile(const std::string& folder, const std::string& path, std::span<const std::uint8_t> bytes) {
    if (writeUnnamedThenName(folder, path, bytes)) return;
    auto written = Foundation::FileManager::writeAtomically(path, bytes, 0600, Foundation::FileManager::Flush::unflushed);
    if (!written)
        Runtime::Log::write(Runtime::Log::Level::error, "Ostrel", "DiskCache", written.error().localizedDescription());
}

// Text that is not UTF-8 (a key is any text) is written with U+FFFD in place
// of what cannot be read, so that the entry is still stored.
Foundation::Data encodeMetadata(const Metadata& metadata) {
    Metadata written;
    for (const auto& [name, value] : metadata)
        written.insert_or_assign(Foundation::Text::wellFormed(name), Foundation::Text::wellFormed(value));
    auto encoded = Foundation::JSONEncoder().encode(written);
    if (!encoded) Runtime::fatalError("Cache metadata of texts did not encode: " + encoded.error().description());
    return std::move(*encoded);
}

} // namespace

DiskCache::DiskCache(Dispatch::DispatchQueue deliveryQueue)
    : cachePath_(computeCachePath()), deliveryQueue_(std::move(deliveryQueue)), state_(std::make_shared<State>()) {
    createCacheDirIfNeeded(cachePath_);
}

std::string DiskCache::computeCachePath() {
    auto folders = Foundation::FileManager::defaultManager().urls(Foundation::SearchPathDirectory::cachesDirectory,
                                                                  Foundation::SearchPathDomainMask::userDomainMask);
    if (folders.empty()) Runtime::fatalError("No cache directories");
    auto identifier = Foundation::Bundle::main()->bundleIdentifier();
    std::string base = folders.front().path();
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    return base + "/ostrel/" + (identifier ? *identifier : std::string("app_identifier"));
}

std::string DiskCache::fileName(const std::string& key) {
    const std::string digest = Crypto::hexString(Crypto::sha256(Crypto::bytesOf(key)));
    std::string extension;
    // The extension of the last path component; it never carries a separator
    // or a NUL, so a key cannot name a file outside the folder.
    const auto slash = key.find_last_of('/');
    const std::string last = slash == std::string::npos ? key : key.substr(slash + 1);
    const auto dot = last.find_last_of('.');
    if (dot != std::string::npos && dot != 0) extension = last.substr(dot + 1);
    if (extension.find('\0') != std::string::npos) extension.clear();
    return digest + "." + extension;
}

void DiskCache::createCacheDirIfNeeded(const std::string& path) {
    auto& fileManager = Foundation::FileManager::defaultManager();
    bool isDirectory = false;
    if (fileManager.fileExists(path, isDirectory) && isDirectory) return;
    if (!fileManager.createDirectory(path, true))
        Runtime::fatalError("Failed to create a directory at path: " + path);
}

Metadata DiskCache::set(const std::string& key, const AnyCachable& value, const Metadata& metadata) {
    const std::string name = fileName(key);
    const std::string dataPath = cachePath_ + "/" + name;
    Metadata stored = metadata;
    stored.insert_or_assign(std::string(toString(MetadataKeys::key)), key);
    stored.insert_or_assign(std::string(toString(MetadataKeys::filename)), name);
    stored.insert_or_assign(std::string(toString(MetadataKeys::filepath)),
                            Foundation::URL::fileURLWithPath(dataPath, false).absoluteString());
    // A byte block is written as it is; other kinds are encoded first.
    std::optional<Foundation::Data> encoded;
    const Foundation::Data* raw = value.as<Foundation::Data>();
    if (!raw) encoded = value.toData();
    const std::span<const std::uint8_t> bytes =
        raw ? std::span<const std::uint8_t>(raw->data(), raw->count())
            : encoded ? std::span<const std::uint8_t>(encoded->data(), encoded->count()) : std::span<const std::uint8_t>();
    const Foundation::Data metadataBytes = encodeMetadata(stored);
    auto& entryLock = state_->storeLock(name);
    entryLock.lock();
    writeEntryFile(cachePath_, dataPath, bytes);
    writeEntryFile(cachePath_, dataPath + "_meta", std::span<const std::uint8_t>(metadataBytes.data(), metadataBytes.count()));
    entryLock.unlock();
    return stored;
}

std::optional<AnyLookup> DiskCache::get(const std::string& key, int, std::optional<std::string>,
                                        const CachableKind& kind) {
    auto& fileManager = Foundation::FileManager::defaultManager();
    const std::string dataPath = cachePath_ + "/" + fileName(key);
    auto bytes = fileManager.contents(dataPath);
    if (!bytes) return std::nullopt;
    auto value = kind.fromData(*bytes);
    if (!value) return std::nullopt;
    Metadata metadata;
    if (auto metaBytes = fileManager.contents(dataPath + "_meta"))
        if (auto decoded = decodeMetadata(*metaBytes)) metadata = std::move(*decoded);
    const std::string filepathKey(toString(MetadataKeys::filepath));
    if (metadata.count(filepathKey) != 0)
        metadata[filepathKey] = Foundation::URL::fileURLWithPath(dataPath, false).absoluteString();
    return AnyLookup{std::move(value), std::move(metadata)};
}

std::string DiskCache::get(const std::string& key, ProgressCallback, std::optional<std::string> token, bool,
                           const CachableKind& kind, AnyCompletion completion) {
    const std::string requestToken = token ? *token : makeToken();
    state_->lock.lock();
    state_->requestCallbacks.insert_or_assign(requestToken, std::move(completion));
    state_->lock.unlock();
    std::weak_ptr<Cache> weakSelf = weak_from_this();
    deliveryQueue_.async([weakSelf, state = state_, key, requestToken, kind] {
        state->lock.lock();
        auto found = state->requestCallbacks.find(requestToken);
        if (found == state->requestCallbacks.end()) {
            state->lock.unlock();
            return;
        }
        AnyCompletion callback = found->second;
        state->lock.unlock();
        std::optional<AnyLookup> result;
        if (auto self = weakSelf.lock()) result = static_cast<DiskCache&>(*self).get(key, 0, requestToken, kind);
        if (callback) {
            if (result) callback(std::move(result->value), std::nullopt, std::move(result->metadata));
            else callback(std::nullopt, CacheError::miss(), std::nullopt);
        }
        state->lock.lock();
        state->requestCallbacks.erase(requestToken);
        state->lock.unlock();
    });
    return requestToken;
}

void DiskCache::cancelRequest(const std::string& token) {
    state_->lock.lock();
    const bool removed = state_->requestCallbacks.erase(token) != 0;
    state_->lock.unlock();
    if (removed) std::cout << "diskCache request cancelled" << std::endl;
}

bool DiskCache::hasLocalContent(const std::string& key) const {
    return Foundation::FileManager::defaultManager().fileExists(cachePath_ + "/" + fileName(key));
}

std::optional<std::string> DiskCache::localPath(const std::string& key) const {
    std::string path = cachePath_ + "/" + fileName(key);
    if (!Foundation::FileManager::defaultManager().fileExists(path)) return std::nullopt;
    return path;
}

} // namespace Ostrel
