/*
 * Tests the parts the identifier service is built from: the merging of cached and fetched
 * identifiers, the identifier file, the tracking-permission manager and the JSON form of the
 * enumerations. The file tests work on real files below the sandbox root, with a folder provider
 * in place of the Library folder. Where a failure is also logged, standard output is captured
 * around the call so that the exact line can be compared.
 */
#include "Hestora/Sources/AppTransparencyTracking/IDFATransparencyManager.hpp"
#include "Hestora/Sources/Helpers/HestoraFileManager.hpp"
#include "Hestora/Sources/Helpers/HestoraId.hpp"

#include "Tools/TestSupport/Files.hpp"
#include "Tools/TestSupport/TestSupport.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>


using Id = ::Hestora::Hestora::Id;
using InternalIDs = ::Hestora::Hestora::InternalIDs;
using HestoraError = ::Hestora::Hestora::Error;
using ::Hestora::FacadeError;
using ::Hestora::FileManagerFacade;
using ::Hestora::HestoraFileManagerImpl;
using ::Hestora::IDFAAuthorizationStatus;
using ::Hestora::IDFATransparencyManager;
using ::Hestora::NotBackuppableIdFolderProvider;
using ::Hestora::platformFileManagerFacade;
using ::Hestora::idfaAuthorizationStatusFromRaw;
using ::Hestora::rawValue;
namespace fs = std::filesystem;

// A name may stand in both maps as long as its fetcher yields nothing. A single lookup takes the
// cached record and leaves the fetcher alone, while listing everything runs the fetchers and stops
// the program when one yields a value for a cached name.
TEST(InternalIDs, CachedRecordsWinAndFetchedOnesAreNotApplicable) {
    int calls = 0;
    InternalIDs ids;
    ids.cachedIDs["both"] = Id{Id::CreationType::readFromFile, "both", "cached", "Both"};
    ids.notCachedIDs["both"] = [&] { ++calls; return std::optional<std::string>(); };
    ids.notCachedIDs["fetched"] = [] { return std::optional<std::string>("value"); };
    ids.notCachedIDs["empty"] = [] { return std::optional<std::string>(); };

    EXPECT_EQ(ids.id("both"), (Id{Id::CreationType::readFromFile, "both", "cached", "Both"}));
    EXPECT_EQ(calls, 0) << "a cached name never calls its fetcher";
    // A fetched value has no separate display name, so its own name is used for both.
    EXPECT_EQ(ids.id("fetched"), (Id{Id::CreationType::notApplicable, "fetched", "value", "fetched"}));
    EXPECT_EQ(ids.id("empty"), std::nullopt);
    EXPECT_EQ(ids.id("unknown"), std::nullopt);
    // Two of the four names remain, "both" and "fetched": the fetcher of "both" yields nothing
    // here and so does not collide, and "empty" is left out.
    auto all = ids.allIds();
    EXPECT_EQ(all.size(), 2u);
    EXPECT_EQ(all.count("empty"), 0u);

    // The same name now has a cached record and a fetched value, which is the collision that stops
    // the listing.
    ids.notCachedIDs["both"] = [] { return std::optional<std::string>("overlap"); };
    ZAVE_EXPECT_FATAL(ids.allIds(), "cached and non cached id cannot overlap");
}

TEST(InternalIDs, CreationTypeRawTexts) {
    for (auto [type, text] : std::initializer_list<std::pair<Id::CreationType, const char*>>{
             {Id::CreationType::notApplicable, "not_applicable"},
             {Id::CreationType::justGenerated, "just_generated"},
             {Id::CreationType::readFromFile, "read_from_file"}}) {
        EXPECT_EQ(::Hestora::Hestora::toString(type), text);
        EXPECT_EQ(::Hestora::Hestora::creationTypeFromString(text), type);
    }
    // The spelling of the enumerator is not a raw text. Accepting it would blur the stored form,
    // which uses underscores.
    EXPECT_EQ(::Hestora::Hestora::creationTypeFromString("readFromFile"), std::nullopt);
}

namespace {

// The space in the folder name would show up as %20 if a URL's encoded text were used as a file
// path. The provider captures this, so the fixture must outlive the managers made from it and must
// not be copied or moved before use.
struct FileFixture {
    fs::path base = TestSupport::sandboxRoot() / "Library With Space";
    NotBackuppableIdFolderProvider folder = [this](const FileManagerFacade&) -> tl::expected<Foundation::URL, Foundation::Error> {
        return Foundation::URL::fileURLWithPath(base.string(), true);
    };
    fs::path file() const { return base / "Hestora" / "notBackuppableId"; }
};

std::string fileText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

TEST(HestoraFileManager, WritesTheDecodedPathAtomicallyAndMarksIt) {
    FileFixture f;
    HestoraFileManagerImpl manager(platformFileManagerFacade(), nullptr, f.folder);
    EXPECT_TRUE(fs::is_directory(f.base / "Hestora")) << "the folder is made at construction";
    EXPECT_EQ(manager.notBackuppableIdFilePath(), f.file().string()) << "a decoded path, with its space";

    // Each round replaces the text of the one before. The empty text counts as an identifier too:
    // it must read back as an empty value and not as an error.
    for (const char* id : {"FIRST-ID", "SECOND", ""}) {
        ASSERT_TRUE(manager.writeNotBackuppableId(id).has_value()) << id;
        EXPECT_EQ(fileText(f.file()), id);
        EXPECT_EQ(manager.getNotBackuppableId(), id);
        EXPECT_EQ(Foundation::FileManager::defaultManager().isExcludedFromBackup(f.file().string()), true);
    }
    // An atomic write goes through a temporary file, so a folder listing with one entry shows that
    // none was left behind.
    EXPECT_EQ(Foundation::FileManager::defaultManager().contentsOfDirectory((f.base / "Hestora").string()),
              (std::vector<std::string>{"notBackuppableId"}));

    fs::remove_all(f.base);
    auto missing = manager.getNotBackuppableId();
    ASSERT_FALSE(missing.has_value());
    ASSERT_NE(missing.error().as<HestoraError>(), nullptr);
    EXPECT_EQ(*missing.error().as<HestoraError>(), HestoraError::failedToRetrieveId);
    ASSERT_TRUE(manager.writeNotBackuppableId("AGAIN").has_value()) << "a removed folder is made again";
    EXPECT_EQ(fileText(f.file()), "AGAIN");
}

// Writing the identifier the file holds already leaves the file in place
// (no durable rewrite) and marked; another identifier replaces it.
TEST(HestoraFileManager, TheIdentifierTheFileHoldsLeavesItInPlaceAndMarked) {
    FileFixture f;
    HestoraFileManagerImpl manager(platformFileManagerFacade(), nullptr, f.folder);
    // Replacing a file through a rename gives the path a new inode, while leaving it alone keeps
    // the old one. That makes the inode a test for whether a write took place, which the text
    // alone cannot show.
    const auto inode = [&f] { return TestSupport::inodeOf(f.file()); };
    auto& files = Foundation::FileManager::defaultManager();
    ASSERT_TRUE(manager.writeNotBackuppableId("SAME").has_value());
    const auto written = inode();
    // With the mark cleared, only the second write can make the later check for it succeed.
    ASSERT_TRUE(files.setExcludedFromBackup(f.file().string(), false).has_value()); // as an older write left it

    ASSERT_TRUE(manager.writeNotBackuppableId("SAME").has_value());
    EXPECT_EQ(inode(), written);
    EXPECT_EQ(files.isExcludedFromBackup(f.file().string()), true);
    EXPECT_EQ(fileText(f.file()), "SAME");

    // The new text begins with the old one, so a comparison that stopped after the first four
    // characters would wrongly keep the file.
    ASSERT_TRUE(manager.writeNotBackuppableId("SAMEBUTLONGER").has_value());
    EXPECT_NE(inode(), written);
    EXPECT_EQ(fileText(f.file()), "SAMEBUTLONGER");
    EXPECT_EQ(files.isExcludedFromBackup(f.file().string()), true);
}

TEST(HestoraFileManager, FailuresAreReportedNotPassedAsSuccess) {
    FileFixture f;
    // A folder at the file's path makes the write fail for every user, whereas removed permissions
    // would not stop root.
    fs::create_directories(f.file());  // a folder where the file should be
    HestoraFileManagerImpl manager(platformFileManagerFacade(), nullptr, f.folder);
    testing::internal::CaptureStdout();
    auto written = manager.writeNotBackuppableId("ID");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\"[Hestora] Failed to create id file\"\n");
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(*written.error().as<HestoraError>(), HestoraError::failedToWriteId);

    testing::internal::CaptureStdout();
    // A provider that fails does not stop construction. The failure is logged, and its own error
    // is handed out by later reads in place of failedToRetrieveId.
    HestoraFileManagerImpl broken(platformFileManagerFacade(), nullptr, [](const FileManagerFacade&) -> tl::expected<Foundation::URL, Foundation::Error> {
        return tl::unexpected(Foundation::Error("Test", 1, "no folder"));
    });
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\"[Hestora] failed to create path: no folder\"\n");
    EXPECT_EQ(broken.getNotBackuppableId().error().localizedDescription(), "no folder");

    // A URL that is not a file URL is kept as its full text, scheme included, instead of being cut
    // down to its path.
    HestoraFileManagerImpl other(platformFileManagerFacade(), nullptr, [](const FileManagerFacade&) -> tl::expected<Foundation::URL, Foundation::Error> {
        return *Foundation::URL::string("https://example.com/base");
    });
    EXPECT_EQ(other.notBackuppableIdFilePath(), "https://example.com/base/Hestora/notBackuppableId");
    EXPECT_EQ(platformFileManagerFacade()->containerURL("group.zave").error().as<FacadeError>() != nullptr, true);
}

TEST(IDFATransparencyManager, RecordsAnswerAndUnstartedUseStops) {
    IDFATransparencyManager manager;
    ZAVE_EXPECT_FATAL(manager.currentStatus(), "Invoke start(_:) before using the manager.");

    // Starting again replaces the earlier dependencies, which lets one manager go from the mock
    // record to the live one.
    manager.start(IDFATransparencyManager::Dependencies::mock());
    EXPECT_EQ(manager.currentStatus(), IDFAAuthorizationStatus::authorized);
    std::optional<IDFAAuthorizationStatus> answered;
    manager.requestTrackingAuthorization([&](IDFAAuthorizationStatus s) { answered = s; });
    EXPECT_EQ(answered, IDFAAuthorizationStatus::authorized) << "the mock answers before returning";

    manager.start(IDFATransparencyManager::Dependencies::live());
    // Cleared first so that a value from the surrounding environment cannot decide the default
    // case. The live record reads the variable at each query: setting it after start changes the
    // next answer.
    unsetenv("ZAVE_TRACKING_AUTHORIZATION");
    EXPECT_NE(manager.currentStatus(), IDFAAuthorizationStatus::authorized) << "no prompt, no authorization by default";
    setenv("ZAVE_TRACKING_AUTHORIZATION", "denied", 1);
    EXPECT_EQ(manager.currentStatus(), IDFAAuthorizationStatus::denied);
    unsetenv("ZAVE_TRACKING_AUTHORIZATION");

    for (long raw : {0L, 1L, 2L, 3L}) EXPECT_EQ(rawValue(*idfaAuthorizationStatusFromRaw(raw)), raw);
    // The raw values run from 0 to 3, so 4 and -1 are the nearest ones outside the range and must
    // give none.
    EXPECT_EQ(idfaAuthorizationStatusFromRaw(4), std::nullopt);
    EXPECT_EQ(idfaAuthorizationStatusFromRaw(-1), std::nullopt);
}

#include "Hestora/Sources/Helpers/HestoraCoding.hpp"
#include "Platform/Foundation/Coding/JSONDecoder.hpp"
#include "Platform/Foundation/Coding/JSONEncoder.hpp"

// The quotes inside the raw strings belong to the JSON text. Creation types are coded as strings
// and authorization statuses as numbers, and an unknown value of either kind must fail to decode.
TEST(HestoraCoding, EnumerationsAreCodedAsTheirRawValues) {
    const Foundation::JSONEncoder encoder;
    const Foundation::JSONDecoder decoder;
    EXPECT_EQ(encoder.encodeToString(Id::CreationType::readFromFile), R"("read_from_file")");
    EXPECT_EQ(decoder.decode<Id::CreationType>(std::string_view(R"("read_from_file")")), Id::CreationType::readFromFile);
    EXPECT_FALSE(decoder.decode<Id::CreationType>(std::string_view(R"("readFromFile")")).has_value());

    for (auto status : {IDFAAuthorizationStatus::notDetermined, IDFAAuthorizationStatus::restricted,
                        IDFAAuthorizationStatus::denied, IDFAAuthorizationStatus::authorized}) {
        auto text = encoder.encodeToString(status);
        ASSERT_TRUE(text.has_value());
        EXPECT_EQ(decoder.decode<IDFAAuthorizationStatus>(std::string_view(*text)), status);
    }
    EXPECT_EQ(encoder.encodeToString(IDFAAuthorizationStatus::denied), "2");
    // Valid JSON but no status: the decoder must refuse the number rather than cast it into the
    // enumeration.
    EXPECT_FALSE(decoder.decode<IDFAAuthorizationStatus>(std::string_view("7")).has_value());
}
