/*
 * Offers file operations behind an interface, carried out by the platform's default file manager.
 * Calls pass straight through and hand back its results and errors unchanged, except the container
 * lookup, which fails without asking the file manager. The object holds no data of its own, so
 * separate instances act on the same files.
 */
#include "Hestora/Sources/Helpers/FileManagerFacade.hpp"

namespace Hestora {
namespace {

class PlatformFacade final : public FileManagerFacade {
public:
    bool fileExists(const std::string& path) const override { return fm().fileExists(path); }
    tl::expected<void, Foundation::Error> removeItem(const std::string& path) const override { return fm().removeItem(path); }
    tl::expected<Foundation::URL, Foundation::Error> url(Foundation::SearchPathDirectory directory,
                                                         Foundation::SearchPathDomainMask domain,
                                                         const std::optional<Foundation::URL>& appropriateFor,
                                                         bool create) const override {
        return fm().url(directory, domain, appropriateFor, create);
    }
    tl::expected<void, Foundation::Error> createDirectory(const std::string& path, bool withIntermediateDirectories,
                                                          const Foundation::FileAttributes& attributes) const override {
        return fm().createDirectory(path, withIntermediateDirectories, attributes);
    }
    bool createFile(const std::string& path, const std::optional<Foundation::Data>& contents,
                    const Foundation::FileAttributes& attributes) const override {
        return fm().createFile(path, contents, attributes);
    }
    tl::expected<Foundation::URL, Foundation::Error> containerURL(const std::string&) const override {
        // Fails for every identifier, so the parameter has no name. Callers get
        // cannotRetrieveContainerURL with code 0 in facadeErrorDomain and have to handle that
        // outcome.
        return tl::unexpected(Foundation::Error::typed(FacadeError::cannotRetrieveContainerURL, facadeErrorDomain, 0,
                                                       "cannotRetrieveContainerURL"));
    }
    tl::expected<void, Foundation::Error> markFileAsNotBackuppable(const std::string& path) const override {
        // The flag means excluded, so true keeps the file out of backups.
        return fm().setExcludedFromBackup(path, true);
    }

private:
    // Fetched anew on each call and returned as a non-const reference, so the const methods above
    // can still create and remove files.
    static Foundation::FileManager& fm() { return Foundation::FileManager::defaultManager(); }
};

} // namespace

std::shared_ptr<FileManagerFacade> platformFileManagerFacade() { return std::make_shared<PlatformFacade>(); }

} // namespace Hestora
