#pragma once

#include "Hestora/Sources/Helpers/FileManagerFacade.hpp"
#include "Hestora/Sources/Helpers/HestoraId.hpp"

#include <functional>
#include <memory>
#include <string>

namespace Hestora {

// Reads and writes the identifier that must not come back from a backup:
// the file "notBackuppableId" in the folder "Hestora" of a provided folder.
class HestoraFileManager {
public:
    virtual ~HestoraFileManager() = default;
    virtual tl::expected<std::string, Foundation::Error> notBackuppableIdFilePath() const = 0;
    virtual tl::expected<std::string, Foundation::Error> getNotBackuppableId() const = 0;
    virtual tl::expected<void, Foundation::Error> writeNotBackuppableId(const std::string& id) const = 0;
};

using IdProvider = std::function<tl::expected<std::string, Foundation::Error>(const std::string& path)>;
using NotBackuppableIdFolderProvider =
    std::function<tl::expected<Foundation::URL, Foundation::Error>(const FileManagerFacade& fileManager)>;

class HestoraFileManagerImpl : public HestoraFileManager {
public:
    virtual std::string hestoraFolder() const { return "Hestora"; }
    virtual std::string notBackuppableIdFile() const { return "notBackuppableId"; }
    virtual std::string fileProtocol() const { return "file://"; }

    // Makes the folder when missing; a failure is printed, never thrown.
    // Without an idProvider, the file's whole content is read as text.
    HestoraFileManagerImpl(std::shared_ptr<FileManagerFacade> fileManager, IdProvider idProvider,
                           NotBackuppableIdFolderProvider notBackuppableIdFolderProvider);

    void createDirectoryPath() const;
    tl::expected<Foundation::URL, Foundation::Error> notBackuppableIdFolderPathURL() const;
    tl::expected<std::string, Foundation::Error> notBackuppableIdFolderPath() const;
    tl::expected<Foundation::URL, Foundation::Error> notBackuppableIdFilePathURL() const;
    tl::expected<std::string, Foundation::Error> notBackuppableIdFilePath() const override;

    // failedToRetrieveId when the file cannot be read.
    tl::expected<std::string, Foundation::Error> getNotBackuppableId() const override;
    // Replaces the file atomically with the identifier and marks it as not
    // backed up. A file that cannot be made fails with failedToWriteId.
    tl::expected<void, Foundation::Error> writeNotBackuppableId(const std::string& id) const override;

    // The file-system path of a URL: the decoded path of a file URL, the whole
    // text of any other.
    std::string path(const Foundation::URL& url) const;

private:
    std::shared_ptr<FileManagerFacade> fileManager_;
    IdProvider idProvider_;
    NotBackuppableIdFolderProvider folderProvider_;
};

// Reads a file's whole content as text.
IdProvider defaultIdProvider();

} // namespace Hestora
