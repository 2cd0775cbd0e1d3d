#pragma once

#include "Mivell/Sources/Common/Utilities/UIImageRecipe.hpp"
#include "Mivell/Sources/Common/Models/RemoteContents/MultipleCacheResult.hpp"
#include "Mornel/Sources/Core/LateInit.hpp"
#include "Ostrel/Sources/Core/Cache.hpp"
#include "Platform/Foundation/Values/URL.hpp"
#include "Platform/Promises/Promise.hpp"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Mivell {

class LocalPathGenerator;

namespace URLRecipes {
// A remote file paired with what turns it into a local path.
struct LocalPathRecipe {
    Foundation::URL url;
    std::shared_ptr<LocalPathGenerator> localPathGenerator;

    // The generator's promise of the local path of `url`.
    Promises::Promise<std::string> localPath() const;
};
} // namespace URLRecipes

class LocalPathGenerator {
public:
    virtual ~LocalPathGenerator() = default;
    virtual Promises::Promise<std::string> localPath(const Foundation::URL& url) = 0;
};

class ImageRecipeProvider {
public:
    virtual ~ImageRecipeProvider() = default;
    virtual UIImageRecipe imageRecipe(const Foundation::URL& url) = 0;
};

class LocalPathRecipeProvider {
public:
    virtual ~LocalPathRecipeProvider() = default;
    virtual URLRecipes::LocalPathRecipe localPathRecipe(const Foundation::URL& url) = 0;
};

// The framework's way into the media cache: promised local paths and images
// of single URLs, recipes for them, and bulk reads of many URLs.
class CacheManager final : public LocalPathGenerator,
                           public UIImageGenerator,
                           public ImageRecipeProvider,
                           public LocalPathRecipeProvider,
                           public std::enable_shared_from_this<CacheManager> {
public:
    enum class Error { downloadError };
    static constexpr const char* errorDomain = "Mivell.CacheManager.Error";
    // "Download error".
    static Foundation::Error makeError(Error error);

    using BulkCompletion = std::function<void(std::map<std::string, Foundation::Data>, std::optional<Ostrel::CacheError>,
                                              std::map<std::string, Ostrel::Metadata>)>;

    static std::shared_ptr<CacheManager> make() { return std::shared_ptr<CacheManager>(new CacheManager()); }

    // Set once at start; any read before stops the program.
    Mornel::LateInit<std::shared_ptr<Ostrel::Cache>> cache;

    // The cache's "filepath" metadata entry of the URL's content; the cache's
    // error, or downloadError when it reported none.
    Promises::Promise<std::string> localPath(const Foundation::URL& url) override;
    // The cached image; the same failures.
    Promises::Promise<std::shared_ptr<UIKit::UIImage>> image(const UIImageRecipe& recipe) override;
    Promises::Promise<std::shared_ptr<UIKit::UIImage>> image(const Foundation::URL& url);

    UIImageRecipe imageRecipe(const Foundation::URL& url) override;
    URLRecipes::LocalPathRecipe localPathRecipe(const Foundation::URL& url) override;

    // One bulk read of the bytes of `keys`, in parallel; the completion gets
    // what the cache delivers, as it delivers it.
    void dataInBulk(const std::vector<std::string>& keys, BulkCompletion completion);

private:
    CacheManager() = default;
};

// A cache error carried as a platform error (domain "Ostrel.CacheError").
Foundation::Error asError(const Ostrel::CacheError& error);
const Ostrel::CacheError* asCacheError(const Foundation::Error& error);

} // namespace Mivell
