/*
 * Wraps the callback-based cache in promises for file paths and images, and translates cache
 * errors to the general error type and back. Single lookups start on a background queue and settle
 * their promise from the cache's completion. Recipes pair a URL with this manager so that the
 * lookup can be made later. Bulk reads go straight to the cache.
 */
#include "Mivell/Sources/Components/RemoteContents/CacheManager.hpp"

#include "Ostrel/Sources/Core/Cachable.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"

namespace Mivell {

namespace {

Dispatch::DispatchQueue backgroundQueue() { return Dispatch::DispatchQueue::global(Dispatch::DispatchQoS::background); }

// A lookup can end without a result and without a cache error; the generic download error then
// gives the promise a reason to reject with.
Foundation::Error failure(const std::optional<Ostrel::CacheError>& error) {
    return error ? asError(*error) : CacheManager::makeError(CacheManager::Error::downloadError);
}

} // namespace

Promises::Promise<std::string> URLRecipes::LocalPathRecipe::localPath() const {
    return localPathGenerator->localPath(url);
}

Foundation::Error CacheManager::makeError(Error error) {
    return Foundation::Error::typed(error, errorDomain, 0, "Download error");
}

Foundation::Error asError(const Ostrel::CacheError& error) {
    // Indexed by the numeric value of kind, so the order must follow the enum's; a new kind needs
    // its name here too.
    static constexpr const char* names[] = {"networkError", "miss",         "emptyBulk", "partial",
                                            "inconsistentInflightStatus", "malformedURL", "cancelled"};
    std::string description = names[static_cast<int>(error.kind)];
    if (error.underlying) description += ": " + error.underlying->localizedDescription();
    // The typed error carries the cache error itself, which is how asCacheError can get it back
    // later.
    return Foundation::Error::typed(error, "Ostrel.CacheError", static_cast<long>(error.kind), description);
}

const Ostrel::CacheError* asCacheError(const Foundation::Error& error) { return error.as<Ostrel::CacheError>(); }

Promises::Promise<std::string> CacheManager::localPath(const Foundation::URL& url) {
    // The capture keeps the manager alive until the queued work has run; the manager must already
    // be owned by a shared_ptr.
    auto self = shared_from_this();
    return Promises::Promise<std::string>::make(backgroundQueue(), [self, url](auto fulfill, auto reject) {
        // The data is requested but ignored: only the path in the metadata matters.
        self->cache.wrappedValue()->get<Foundation::Data>(
            url.absoluteString(), std::nullopt, false,
            [fulfill, reject](std::optional<Foundation::Data>, std::optional<Ostrel::CacheError> error,
                              std::optional<Ostrel::Metadata> metadata) {
                // A path settles the promise even if an error came with it; metadata without one
                // counts as a failure.
                if (metadata)
                    if (auto path = metadata->find("filepath"); path != metadata->end()) return fulfill(path->second);
                reject(failure(error));
            });
    });
}

Promises::Promise<std::shared_ptr<UIKit::UIImage>> CacheManager::image(const Foundation::URL& url) {
    auto self = shared_from_this();
    return Promises::Promise<std::shared_ptr<UIKit::UIImage>>::make(backgroundQueue(), [self, url](auto fulfill,
                                                                                                   auto reject) {
        self->cache.wrappedValue()->get<std::shared_ptr<UIKit::UIImage>>(
            url.absoluteString(), std::nullopt, false,
            [fulfill, reject](std::optional<std::shared_ptr<UIKit::UIImage>> image,
                              std::optional<Ostrel::CacheError> error, std::optional<Ostrel::Metadata>) {
                // Both checks are needed, since the optional can hold a null pointer.
                if (image && *image) return fulfill(*image);
                reject(failure(error));
            });
    });
}

Promises::Promise<std::shared_ptr<UIKit::UIImage>> CacheManager::image(const UIImageRecipe& recipe) {
    return image(recipe.url);
}

UIImageRecipe CacheManager::imageRecipe(const Foundation::URL& url) { return {url, shared_from_this()}; }

URLRecipes::LocalPathRecipe CacheManager::localPathRecipe(const Foundation::URL& url) {
    return {url, shared_from_this()};
}

// Unlike the single lookups, this runs on the caller's thread, and the completion gets the cache's
// own results and errors untranslated.
void CacheManager::dataInBulk(const std::vector<std::string>& keys, BulkCompletion completion) {
    cache.wrappedValue()->getBulk<Foundation::Data>(keys, false, std::move(completion));
}

} // namespace Mivell
