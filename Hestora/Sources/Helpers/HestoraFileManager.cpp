/*
 * Keeps one identifier in a file that is marked as not backed up. The path is built in steps
 * (provided folder, subfolder, file name) and worked out again at each use, so an error of the
 * folder provider reaches whoever asked for the path. Construction tries to make the folder early
 * and only prints a failure; a write tries again before it creates the file. Reads go through
 * idProvider_, writes and marks through the facade.
 */
#include "Hestora/Sources/Helpers/HestoraFileManager.hpp"

#include "Platform/Foundation/Values/Text.hpp"

#include <cstdio>

namespace Hestora {
namespace {

void printLine(const std::string& text) {
    std::printf("%s\n", Foundation::Text::debugQuoted(text).c_str());
    std::fflush(stdout);
}

} // namespace

// Nothing is trimmed: a file holding "A" and a line break gives both, which does not equal the
// identifier "A" when writeNotBackuppableId compares them.
IdProvider defaultIdProvider() {
    return [](const std::string& path) -> tl::expected<std::string, Foundation::Error> {
        auto bytes = Foundation::FileManager::defaultManager().contents(path);
        if (!bytes) return tl::unexpected(bytes.error());
        return bytes->toString();
    };
}

HestoraFileManagerImpl::HestoraFileManagerImpl(std::shared_ptr<FileManagerFacade> fileManager, IdProvider idProvider,
                                               NotBackuppableIdFolderProvider notBackuppableIdFolderProvider)
    : fileManager_(std::move(fileManager)),
      idProvider_(idProvider ? std::move(idProvider) : defaultIdProvider()),
      folderProvider_(std::move(notBackuppableIdFolderProvider)) {
    // Comes after the members are set, since it uses folderProvider_ and fileManager_. Virtual
    // calls made from a constructor do not reach a derived class, so an overridden hestoraFolder
    // has no effect here.
    createDirectoryPath();
}

void HestoraFileManagerImpl::createDirectoryPath() const {
    auto folder = notBackuppableIdFolderPath();
    if (!folder) {
        printLine("[Hestora] failed to create path: " + folder.error().localizedDescription());
        return;
    }
    if (fileManager_->fileExists(*folder)) return;
    if (auto made = fileManager_->createDirectory(*folder, true, {}); !made)
        printLine("[Hestora] failed to create path: " + made.error().localizedDescription());
}

std::string HestoraFileManagerImpl::path(const Foundation::URL& url) const {
    if (url.isFileURL()) return url.path();
    const std::string& text = url.absoluteString();
    const std::string prefix = fileProtocol();
    return text.rfind(prefix, 0) == 0 ? text.substr(prefix.size()) : text;
}

tl::expected<Foundation::URL, Foundation::Error> HestoraFileManagerImpl::notBackuppableIdFolderPathURL() const {
    auto base = folderProvider_(*fileManager_);
    if (!base) return tl::unexpected(base.error());
    // A base of /x/Library gives /x/Library/Hestora; true marks the result as a directory.
    return base->appendingPathComponent(hestoraFolder(), true);
}

tl::expected<std::string, Foundation::Error> HestoraFileManagerImpl::notBackuppableIdFolderPath() const {
    auto url = notBackuppableIdFolderPathURL();
    if (!url) return tl::unexpected(url.error());
    return path(*url);
}

tl::expected<Foundation::URL, Foundation::Error> HestoraFileManagerImpl::notBackuppableIdFilePathURL() const {
    auto folder = notBackuppableIdFolderPathURL();
    if (!folder) return tl::unexpected(folder.error());
    return folder->appendingPathComponent(notBackuppableIdFile(), false);
}

tl::expected<std::string, Foundation::Error> HestoraFileManagerImpl::notBackuppableIdFilePath() const {
    auto url = notBackuppableIdFilePathURL();
    if (!url) return tl::unexpected(url.error());
    return path(*url);
}

tl::expected<std::string, Foundation::Error> HestoraFileManagerImpl::getNotBackuppableId() const {
    auto file = notBackuppableIdFilePath();
    if (!file) return tl::unexpected(file.error());
    auto text = idProvider_(*file);
    // The reader's own error is dropped, so a missing file and an unreadable one look the same to
    // the caller.
    if (!text) return tl::unexpected(Hestora::makeError(Hestora::Error::failedToRetrieveId));
    return *text;
}

tl::expected<void, Foundation::Error> HestoraFileManagerImpl::writeNotBackuppableId(const std::string& id) const {
    auto file = notBackuppableIdFilePath();
    if (!file) return tl::unexpected(file.error());
    // The folder may have been removed since construction.
    if (auto folder = notBackuppableIdFolderPath(); folder && !fileManager_->fileExists(*folder))
        (void)fileManager_->createDirectory(*folder, true, {});
    // A file that holds this identifier already stays as it is (the start
    // writes the identifier back on every launch, and a durable rewrite of an
    // unchanged file only delays the launch); it is still marked.
    if (auto current = idProvider_(*file); current && *current == id)
        return fileManager_->markFileAsNotBackuppable(*file);
    // createFile replaces the file atomically, so there is never a moment
    // without an identifier file; nothing is removed first.
    if (!fileManager_->createFile(*file, Foundation::Data::fromString(id), {})) {
        printLine("[Hestora] Failed to create id file");
        return tl::unexpected(Hestora::makeError(Hestora::Error::failedToWriteId, "Failed to create id file at " + *file));
    }
    // Marked last, because createFile has just put a new file in place. A failed mark is returned
    // as an error although the identifier is already written.
    return fileManager_->markFileAsNotBackuppable(*file);
}

} // namespace Hestora
