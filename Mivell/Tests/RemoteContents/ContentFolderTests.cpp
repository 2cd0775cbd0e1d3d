/*
 * Covers the folder that holds the content file: how its name is derived, how it is created, and
 * when its contents are removed. The tests dispatch clean-up, creation and deletion actions to a
 * store, then compare the yes-or-no answer with what is really on disk. An answer of true is not
 * the same as a deleted content file, since a leftover legacy store also leads to true while the
 * content file stays.
 */
#include "Mivell/Tests/RemoteContents/RemoteContentsFlowSupport.hpp"
#include "Platform/Crypto/Crypto.hpp"
#include "Platform/Foundation/System/FileManager.hpp"

#include <filesystem>

using namespace RemoteContentsTests;
namespace RC = Mivell::RemoteContents;
using Mivell::Models::RemoteContents::LoadingError;

namespace {
// The answer of a settled yes-or-no action; nothing when it failed.
std::optional<bool> answer(const tl::expected<bool, Foundation::Error>& result) {
    // Keeping failure apart from false matters here: a failed action gives an empty optional,
    // which equals neither true nor false in the checks below.
    return result ? std::optional<bool>(*result) : std::nullopt;
}
} // namespace

TEST_F(RemoteContentsFlow, TheFolderNameIsADigestOfTheBundleIdentifier) {
    const auto& contents = *manager->environment->remoteContentsManager;
    const std::string documents = manager->environment->fileManager->documentsDirectory();
    // Works the path out independently: prefix and identifier are joined, hashed with SHA-256, and
    // the digest's base64 text becomes the folder name under the documents directory. Changing the
    // prefix or the encoding would move the folder and leave existing content behind.
    auto expected = [&](const std::string& identifier) {
        const std::string seed = std::string(Mivell::RemoteContentsManager::seedPrefix) + identifier;
        return documents + "/" + Crypto::sha256(Crypto::bytesOf(seed)).base64EncodedString();
    };
    EXPECT_EQ(contents.contentFolderPath(), expected("app.zave.tests"));
    // Two calls must agree, because the path is worked out again by different actions and has to
    // lead to the same folder.
    EXPECT_EQ(contents.contentFolderPath(), contents.contentFolderPath());
    EXPECT_EQ(contents.contentFilePath(), expected("app.zave.tests") + "/content.json");

    // A second manager whose bundle has an empty info dictionary, and so no identifier. The text
    // NO_BUNDLE is then hashed in its place, so a path can still be formed.
    Mivell::RemoteContentsManager anonymous;
    anonymous.dependencies = Mivell::Models::RemoteContents::Dependencies{
        manager->environment->fileManager,
        std::make_shared<Varnet::Varnet>(Foundation::Bundle::withInfoDictionary("/nonexistent", Foundation::PropertyListDictionary{}))};
    ASSERT_EQ(anonymous.dependencies->varnet->bundleIdentifier(), std::nullopt);
    EXPECT_EQ(anonymous.contentFolderPath(), expected("NO_BUNDLE"));
}

TEST_F(RemoteContentsFlow, CleanUpsRemoveOnlyWhatIsThere) {
    auto store = makeStore();
    const auto& contents = *manager->environment->remoteContentsManager;
    // Nothing there yet, not even the folder.
    EXPECT_TRUE(settled(store->dispatch(RC::CleanData()).promise()));
    // False means there was nothing to remove, which counts as a success and not as an error.
    EXPECT_EQ(answer(settled(store->dispatch(RC::CleanOldSQLDataIfNeeded()).promise())), false);

    writeFile(contentPath(), "{}");
    writeFile(contents.legacyStorePath(), "SQLite format 3");
    EXPECT_EQ(answer(settled(store->dispatch(RC::CleanOldSQLDataIfNeeded()).promise())), true);
    EXPECT_FALSE(std::filesystem::exists(contents.legacyStorePath()));
    // The second run finds the legacy store gone and answers false, so the action can be repeated
    // at every launch.
    EXPECT_EQ(answer(settled(store->dispatch(RC::CleanOldSQLDataIfNeeded()).promise())), false);
    EXPECT_TRUE(settled(store->dispatch(RC::CleanData()).promise()));
    EXPECT_FALSE(std::filesystem::exists(contentPath()));
    // Cleaning takes away the file but keeps the folder.
    EXPECT_TRUE(std::filesystem::is_directory(contents.contentFolderPath()));
}

TEST_F(RemoteContentsFlow, TheFolderIsMadeOnceAndAFileInItsPlaceIsAnError) {
    auto store = makeStore();
    const auto& files = Foundation::FileManager::defaultManager();
    const std::string folder = manager->environment->remoteContentsManager->contentFolderPath();
    ASSERT_TRUE(settled(store->dispatch(RC::CreatePathIfNeeded(folder)).promise()));
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    // A folder made by the action is also marked as excluded from backup.
    EXPECT_EQ(files.isExcludedFromBackup(folder), true);

    // An existing folder is left as it is, backup flag included.
    const std::string other = folder + "-kept";
    // Made directly and not through the action, so it starts without the backup exclusion, and the
    // action must not add it.
    std::filesystem::create_directories(other);
    ASSERT_TRUE(settled(store->dispatch(RC::CreatePathIfNeeded(other)).promise()));
    EXPECT_EQ(files.isExcludedFromBackup(other), false);

    const std::string blocked = folder + "-file";
    writeFile(blocked, "not a folder");
    auto refused = settled(store->dispatch(RC::CreatePathIfNeeded(blocked)).promise());
    ASSERT_FALSE(refused);
    // Something exists at the path but it is not a folder, so the action fails and doesn't treat
    // the path as ready.
    EXPECT_EQ(refused.error(), Mivell::Models::RemoteContents::toError(LoadingError::cannotCreateContentDirectory));
}

TEST_F(RemoteContentsFlow, TheDeletionCheckFollowsSupportLanguageAndTheLegacyStore) {
    auto store = makeStore();
    // Takes the metadata by value, so the caller's copy keeps its own language.
    auto withLanguage = [](Mivell::Models::RemoteContents::Metadata metadata, std::optional<std::string> language) {
        metadata.language = std::move(language);
        return metadata;
    };
    struct Case {
        const char* name;
        std::optional<Mivell::Models::RemoteContents::Metadata> oldMetadata, newMetadata;
        bool deleted;
    };
    // Without stored metadata the file can't be matched to a deployment, so it goes. For the same
    // deployment the language decides: equal or absent on both sides keeps the file, while a
    // changed or newly present one deletes it. Without new metadata there is nothing to compare,
    // and the file stays.
    const std::vector<Case> cases{
        {"no stored metadata", std::nullopt, metadataOf(1), true},
        {"same deployment, no languages", withLanguage(metadataOf(1), std::nullopt), withLanguage(metadataOf(1), std::nullopt), false},
        {"same deployment, same language", metadataOf(1), metadataOf(1), false},
        {"language changed", metadataOf(1), metadataOf(1, "fr"), true},
        {"language appeared", withLanguage(metadataOf(1), std::nullopt), metadataOf(1), true},
        {"nothing new", metadataOf(1), std::nullopt, false},
    };
    for (const auto& c : cases) {
        // Written again for every case, since some of them delete it.
        writeFile(contentPath(), served(1));
        // This local variable hides the helper function of the same name inside the loop; the
        // checks after the loop use the helper.
        auto answer = settled(store->dispatch(RC::DeleteDataIfNeeded(c.oldMetadata, c.newMetadata)).promise());
        ASSERT_TRUE(answer) << c.name;
        EXPECT_EQ(*answer, c.deleted) << c.name;
        EXPECT_EQ(std::filesystem::exists(contentPath()), !c.deleted) << c.name;
    }
    // A legacy store answers true at once, even without new metadata.
    writeFile(contentPath(), served(1));
    writeFile(manager->environment->remoteContentsManager->legacyStorePath(), "SQLite format 3");
    auto legacy = settled(store->dispatch(RC::DeleteDataIfNeeded(metadataOf(1), std::nullopt)).promise());
    EXPECT_EQ(answer(legacy), true);
    // The answer was true, yet the content file is still there: the legacy store settles the
    // answer before the content file is considered.
    EXPECT_TRUE(std::filesystem::exists(contentPath()));

    // The same metadata on both sides kept the file in the table above. Raising the minimum to 2
    // puts deployment 1 below it, and now the file is deleted.
    manager->environment->configuration.minDeployVersionSupported = 2;
    auto unsupported = settled(store->dispatch(RC::DeleteDataIfNeeded(metadataOf(1), metadataOf(1))).promise());
    EXPECT_EQ(answer(unsupported), true);
    EXPECT_FALSE(std::filesystem::exists(contentPath()));
}
