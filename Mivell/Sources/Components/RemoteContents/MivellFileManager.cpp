/*
 * Carries out the file operations of the remote contents by passing them to Foundation's default
 * file manager. The class keeps no state of its own, so one shared instance, handed out by
 * platform(), serves every caller. Most methods only forward; the ones that answer with an
 * optional or a bool fold the different reasons for a failure into one negative answer.
 */
#include "Mivell/Sources/Components/RemoteContents/MivellFileManager.hpp"

#include "Platform/Foundation/System/FileManager.hpp"

#include <cstdio>

namespace Mivell {

namespace {

class PlatformFileManager final : public MivellFileManager {
public:
    static Foundation::FileManager& files() { return Foundation::FileManager::defaultManager(); }

    bool fileExists(const std::string& path) const override { return files().fileExists(path); }
    tl::expected<void, Foundation::Error> removeItem(const std::string& path) const override {
        return files().removeItem(path);
    }
    tl::expected<void, Foundation::Error> createDirectory(const std::string& path,
                                                          bool withIntermediateDirectories) const override {
        return files().createDirectory(path, withIntermediateDirectories);
    }
    bool directoryExists(const std::string& path) const override {
        bool isDirectory = false;
        // The first test fills isDirectory, so the order counts; a regular file at the path gives
        // false.
        return files().fileExists(path, isDirectory) && isDirectory;
    }
    tl::expected<void, Foundation::Error> excludeFromBackup(const std::string& path) const override {
        return files().setExcludedFromBackup(path, true);
    }
    std::optional<Foundation::Data> contents(const std::string& path) const override {
        auto bytes = files().contents(path);
        if (!bytes) return std::nullopt;
        return std::move(*bytes);
    }
    std::optional<std::int64_t> readableFileSize(const std::string& path) const override {
        auto attributes = files().attributesOfItem(path);
        // The type is checked before opening, because on some systems fopen also succeeds on a
        // directory.
        if (!attributes || attributes->type != Foundation::FileType::regular) return std::nullopt;
        // Attributes can be had for a file that may not be read, so only opening it shows that it
        // is readable.
        std::FILE* file = std::fopen(path.c_str(), "rb");
        if (!file) return std::nullopt;
        std::fclose(file);
        return static_cast<std::int64_t>(attributes->size);
    }
    tl::expected<void, Foundation::Error> replaceFile(const std::string& path,
                                                      const Foundation::Data& bytes) const override {
        return Foundation::FileManager::writeAtomically(path, bytes.bytes());
    }
    std::string documentsDirectory() const override {
        auto urls = files().urls(Foundation::SearchPathDirectory::documentDirectory,
                                 Foundation::SearchPathDomainMask::userDomainMask);
        // An empty string means that the system named no documents folder.
        return urls.empty() ? std::string() : urls.front().path();
    }
};

} // namespace

std::shared_ptr<MivellFileManager> MivellFileManager::platform() {
    // A local static is created once, on the first call, even when several threads make that call
    // together.
    static const auto shared = std::make_shared<PlatformFileManager>();
    return shared;
}

} // namespace Mivell
