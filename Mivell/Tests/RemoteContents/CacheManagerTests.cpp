/*
 * Checks the cache manager against a loopback media server that the fixture starts afresh before
 * each of its tests. SetUp registers an image, a text file and a 404 page, then gives the
 * manager's cache manager a new cache, so requests made by the tests run over the new server. The
 * tests ask for the same address once directly and once through a recipe, and expect both ways to
 * agree. The last test needs no server: it only compares result values built in memory.
 */
#include "Mivell/Tests/RemoteContents/RemoteContentsFlowSupport.hpp"
#include "Tools/LoopbackServer/LoopbackServer.hpp"

#include <fstream>
#include <sstream>

using namespace RemoteContentsTests;
namespace RC = Mivell::RemoteContents;

namespace {

// A 1×1 PNG.
const std::string pngBase64 =
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==";

class CacheManagerTest : public RemoteContentsFlow {
protected:
    // The base SetUp has to run first, because it provides the manager whose cache manager is
    // borrowed here. The server must be started and accepted by the process before the cache is
    // replaced.
    void SetUp() override {
        RemoteContentsFlow::SetUp();
        media = LoopbackServer::Server::start();
        media->trustInThisProcess();
        media->route("GET", "/pose.png", [](const LoopbackServer::Request&) {
            return LoopbackServer::Response(200, Foundation::Data::base64Encoded(pngBase64)->toString(), "image/png");
        });
        media->route("GET", "/notes.txt", [](const LoopbackServer::Request&) {
            return LoopbackServer::Response(200, "breathe in", "text/plain");
        });
        media->route("GET", "/missing.png", [](const LoopbackServer::Request&) {
            return LoopbackServer::Response(404, "<html>not here</html>", "text/html");
        });
        cacheManager = manager->environment->cacheManager;
        // A chain made after the media server is trusted.
        cacheManager->cache = Ostrel::initCache({}, -1);
    }
    // SetUp made the process accept the media server, so this hands that role back to the shared
    // services for whichever test runs next.
    void TearDown() override { services().trustInThisProcess(); }

    Foundation::URL at(const std::string& path) const { return *Foundation::URL::string(media->baseURL() + path); }

    std::unique_ptr<LoopbackServer::Server> media;
    std::shared_ptr<Mivell::CacheManager> cacheManager;
};

std::string readLocal(std::string path) {
    if (path.rfind("file://", 0) == 0) path = *Foundation::URL::percentDecoded(path.substr(7));
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

TEST_F(CacheManagerTest, LocalPathsResolveToTheCachedFileAndRejectWithTheCachesError) {
    auto path = settled(cacheManager->localPath(at("/notes.txt")));
    ASSERT_TRUE(path) << path.error().localizedDescription();
    EXPECT_EQ(readLocal(*path), "breathe in") << *path;
    // The recipe resolves the same way.
    auto recipe = cacheManager->localPathRecipe(at("/notes.txt"));
    EXPECT_EQ(recipe.url, at("/notes.txt"));
    // Both sides are compared as pointers to the same base type, because a base part of an object
    // can have a different address from the object itself.
    EXPECT_EQ(recipe.localPathGenerator.get(), static_cast<Mivell::LocalPathGenerator*>(cacheManager.get()));
    // Compares the whole result, so a failure of the recipe would differ from the path found
    // above.
    EXPECT_EQ(settled(recipe.localPath()), path);

    // Nothing answers: the cache's own error is passed on.
    auto unreachable = settled(cacheManager->localPath(*Foundation::URL::string("https://127.0.0.1:1/nothing")));
    ASSERT_FALSE(unreachable);
    // The conversion gives null for an error of another kind, so this must hold before the next
    // line dereferences it.
    ASSERT_NE(Mivell::asCacheError(unreachable.error()), nullptr) << unreachable.error().localizedDescription();
    // Matches whatever underlying error the failed connection carries, since network errors
    // compare equal regardless of their contents.
    EXPECT_EQ(*Mivell::asCacheError(unreachable.error()), Ostrel::CacheError::networkError());
}

TEST_F(CacheManagerTest, ImagesResolveOnlyForImages) {
    auto image = settled(cacheManager->image(at("/pose.png")));
    ASSERT_TRUE(image) << image.error().localizedDescription();
    // The result can hold a null image pointer even when it is a success, so the pointer is
    // checked separately before its size is read.
    ASSERT_TRUE(*image);
    EXPECT_EQ((*image)->size().width, 1);
    auto recipe = cacheManager->imageRecipe(at("/pose.png"));
    EXPECT_EQ(recipe.imageGenerator.get(), static_cast<Mivell::UIImageGenerator*>(cacheManager.get()));
    auto again = settled(recipe.image());
    ASSERT_TRUE(again);
    EXPECT_EQ((*again)->size().height, 1);

    // Bytes that are no image, and an error page, give no image and no
    // error from the cache: downloadError.
    for (const char* path : {"/notes.txt", "/missing.png"}) {
        // The first path answers 200 with text and the second 404 with HTML, yet both must end in
        // the same error.
        auto refused = settled(cacheManager->image(at(path)));
        ASSERT_FALSE(refused) << path;
        EXPECT_EQ(refused.error(), Mivell::CacheManager::makeError(Mivell::CacheManager::Error::downloadError))
            << path << ": " << refused.error().localizedDescription();
    }
    EXPECT_EQ(Mivell::CacheManager::makeError(Mivell::CacheManager::Error::downloadError).localizedDescription(),
              "Download error");
}

TEST_F(CacheManagerTest, RecipesAreInstalledWithoutChangingTheStatesEquality) {
    auto store = makeStore();
    // A copy, not a reference: the comparison below needs the state as it was before the dispatch.
    const AppState before = *store->getState();
    ASSERT_TRUE(settled(store->dispatch(RC::InitializeRecipes()).promise()));
    const auto after = store->getState();
    // The states must compare equal although the later one holds the cache manager as both
    // providers, as checked next. Code that compares states to detect changes will therefore not
    // notice the installation.
    EXPECT_TRUE(before.mivell == after->mivell);
    const auto& providers = after->mivell.recipeProvider();
    EXPECT_EQ(providers._imageRecipeProvider.wrappedValue().get(),
              static_cast<Mivell::ImageRecipeProvider*>(cacheManager.get()));
    EXPECT_EQ(providers._localPathRecipeProvider.wrappedValue().get(),
              static_cast<Mivell::LocalPathRecipeProvider*>(cacheManager.get()));
}

TEST(MultipleCacheResult, NetworkErrorsAreEqualWhateverTheyCarry) {
    using Ostrel::CacheError;
    // Builds results that share one key, one value and empty metadata, so the error is the only
    // thing that can make two of them differ.
    auto with = [](std::optional<CacheError> error) {
        return Mivell::MultipleCacheResult{{{"k", Foundation::Data::fromString("v")}}, std::move(error), {{"k", {}}}};
    };
    EXPECT_EQ(with(CacheError::networkError(Foundation::Error("a", 1, "one"))),
              with(CacheError::networkError(Foundation::Error("b", 2, "two"))));
    EXPECT_NE(with(CacheError::networkError()), with(CacheError::miss()));
    EXPECT_NE(with(std::nullopt), with(CacheError::miss()));
    auto otherMetadata = with(std::nullopt);
    // With the errors equal again, one extra metadata entry under the same key is enough to make
    // the results unequal.
    otherMetadata.metadata["k"]["filepath"] = "/x";
    EXPECT_NE(otherMetadata, with(std::nullopt));
}
