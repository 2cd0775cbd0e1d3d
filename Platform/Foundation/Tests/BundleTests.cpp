/*
 * Checks how a bundle describes itself from an Info.json in its folder, and what stands in when
 * that file is absent or cut short. The first two tests build a folder under the sandbox root and
 * open it with Bundle::atPath. The last one swaps the main bundle, which is shared by the whole
 * process, and puts the earlier one back.
 */
#include "Platform/Foundation/System/Bundle.hpp"

#include "Platform/Runtime/Log.hpp"
#include "Tools/TestSupport/TestSupport.hpp"

#include <filesystem>
#include <fstream>

using namespace Foundation;
namespace fs = std::filesystem;

TEST(Bundle, WithoutAnInformationFileItSaysItIsADevelopmentBuild) {
    const fs::path folder = TestSupport::sandboxRoot() / "bundle";
    fs::create_directories(folder);
    auto bundle = Bundle::atPath(folder);
    EXPECT_EQ(bundle->bundlePath(), folder);
    EXPECT_EQ(bundle->infoDictionary(), Bundle::developmentInfoDictionary());
    EXPECT_EQ(bundle->bundleIdentifier(), "app.zave.development");
    EXPECT_EQ(bundle->objectForInfoDictionaryKey("CFBundleDisplayName"), PropertyListValue("Zave (development build)"));
    EXPECT_EQ(bundle->objectForInfoDictionaryKey("ZaveDistributionEnvironment"), PropertyListValue("debug"));
    EXPECT_FALSE(bundle->appStoreReceiptURL().has_value());
}

TEST(Bundle, ReadsItsInformationFileAndTheReceiptPath) {
    const fs::path folder = TestSupport::sandboxRoot() / "My App";
    fs::create_directories(folder);
    struct Case {
        const char* receipt;
        std::string expectedPath;
    };
    // A relative receipt path is resolved against the bundle folder, while one that starts with
    // "/" is taken as it is.
    for (const auto& c : std::initializer_list<Case>{{"StoreKit/sandboxReceipt", (folder / "StoreKit" / "sandboxReceipt").string()},
                                                     {"/var/receipts/receipt", "/var/receipts/receipt"}}) {
        // The temporary stream is destroyed at the end of this statement, which closes the file
        // before atPath reads it. Opening it again truncates it, so the second round replaces the
        // text of the first.
        std::ofstream(folder / "Info.json") << R"({"CFBundleIdentifier": "app.zave", "CFBundleVersion": 42, "ZaveStoreReceiptPath": ")"
                                            << c.receipt << R"("})";
        auto bundle = Bundle::atPath(folder);
        EXPECT_EQ(bundle->bundleIdentifier(), "app.zave");
        EXPECT_EQ(bundle->objectForInfoDictionaryKey("CFBundleVersion"), PropertyListValue(42));
        EXPECT_FALSE(bundle->objectForInfoDictionaryKey("CFBundleShortVersionString").has_value());
        auto receipt = bundle->appStoreReceiptURL();
        ASSERT_TRUE(receipt.has_value());
        EXPECT_TRUE(receipt->isFileURL());
        EXPECT_EQ(receipt->path(), c.expectedPath);
    }

    std::ofstream(folder / "Info.json") << R"({"CFBundleIdentifier": )";
    std::vector<Runtime::Log::Entry> log;
    // The sink refers to the local `log`, so it is reset before the checks: a failing ASSERT
    // returns at once and would leave it with a dangling reference.
    Runtime::Log::setSink([&](const Runtime::Log::Entry& e) { log.push_back(e); });
    auto broken = Bundle::atPath(folder);
    Runtime::Log::resetSink();
    EXPECT_EQ(broken->infoDictionary(), Bundle::developmentInfoDictionary());
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].message.find("development build"), std::string::npos);
}

TEST(Bundle, MainIsTheExecutablesFolderUntilReplaced) {
    auto main = Bundle::main();
    EXPECT_EQ(main->bundlePath(), fs::read_symlink("/proc/self/exe").parent_path());
    auto custom = Bundle::withInfoDictionary("/nowhere", std::nullopt);
    // The checks up to the restoring call are EXPECTs, so a failed one still lets the test reach
    // it.
    Bundle::setMain(custom);
    EXPECT_EQ(Bundle::main(), custom);
    EXPECT_FALSE(custom->bundleIdentifier().has_value());
    EXPECT_FALSE(custom->objectForInfoDictionaryKey("CFBundleVersion").has_value());
    Bundle::setMain(main);
}
