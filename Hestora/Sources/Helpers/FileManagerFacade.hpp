#pragma once

#include "Platform/Foundation/Values/Data.hpp"
#include "Platform/Foundation/Values/Error.hpp"
#include "Platform/Foundation/System/FileManager.hpp"
#include "Platform/Foundation/Values/URL.hpp"

#include <tl/expected.hpp>

#include <memory>
#include <optional>
#include <string>

namespace Hestora {

// The file system as the identifier file needs it; replaceable in tests.
class FileManagerFacade {
public:
    virtual ~FileManagerFacade() = default;

    virtual bool fileExists(const std::string& path) const = 0;
    virtual tl::expected<void, Foundation::Error> removeItem(const std::string& path) const = 0;
    virtual tl::expected<Foundation::URL, Foundation::Error> url(Foundation::SearchPathDirectory directory,
                                                                 Foundation::SearchPathDomainMask domain,
                                                                 const std::optional<Foundation::URL>& appropriateFor,
                                                                 bool create) const = 0;
    virtual tl::expected<void, Foundation::Error> createDirectory(const std::string& path, bool withIntermediateDirectories,
                                                                  const Foundation::FileAttributes& attributes) const = 0;
    // Makes the file (atomically, replacing what was there); true on success.
    virtual bool createFile(const std::string& path, const std::optional<Foundation::Data>& contents,
                            const Foundation::FileAttributes& attributes) const = 0;
    virtual tl::expected<Foundation::URL, Foundation::Error> containerURL(const std::string& securityApplicationGroupIdentifier) const = 0;
    virtual tl::expected<void, Foundation::Error> markFileAsNotBackuppable(const std::string& path) const = 0;
};

// Errors of the facade.
enum class FacadeError { cannotRetrieveContainerURL };
inline constexpr const char* facadeErrorDomain = "FileManager.FacadeError";

// The facade over the platform's file manager. There are no shared group
// containers here, so containerURL always fails with cannotRetrieveContainerURL.
std::shared_ptr<FileManagerFacade> platformFileManagerFacade();

} // namespace Hestora
