/*
 * Checks what a Varnet reports for bundles built in memory from small dictionaries. The cases
 * cover which texts are read, the order in which setting and receipt decide the environment, and
 * the exact spelling of the environment names. Since an environment is kept once decided, the
 * cases build a new Varnet for each situation. The error log is captured through the process-wide
 * sink, which has to be reset before the captured vector goes away.
 */
#include "Varnet/Sources/Varnet.hpp"

#include "Platform/Runtime/Log.hpp"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using Foundation::Bundle;
using Foundation::PropertyListDictionary;
using Environment = Varnet::Varnet::Environment;

namespace {
std::shared_ptr<Bundle> bundle(PropertyListDictionary info) { return Bundle::withInfoDictionary("/opt/zave/bin", std::move(info)); }
} // namespace

TEST(Varnet, ReadsTextsOfTheInformationDictionaryOnly) {
    // The version is given as a number on purpose, to show that only text values are returned.
    Varnet::Varnet varnet(bundle({{"CFBundleIdentifier", "app.zave"},
                                  {"CFBundleShortVersionString", "3.2.1"},
                                  {"CFBundleVersion", 321},
                                  {"CFBundleDisplayName", "Zave"}}));
    EXPECT_EQ(varnet.appVersion(), "3.2.1");
    EXPECT_EQ(varnet.bundleVersion(), std::nullopt) << "a number is not converted";
    EXPECT_EQ(varnet.bundleDisplayName(), "Zave");
    EXPECT_EQ(varnet.bundleIdentifier(), "app.zave");

    // The new dictionary replaces the old one as a whole and is not merged, so the short version
    // disappears.
    varnet.setInfoDictionary({{"CFBundleVersion", "7"}});
    EXPECT_EQ(varnet.appVersion(), std::nullopt);
    EXPECT_EQ(varnet.bundleVersion(), "7");
    EXPECT_EQ(varnet.bundleIdentifier(), "app.zave") << "the identifier is the bundle's, not the dictionary's";

    // A bundle with no dictionary at all has to behave like one with an empty dictionary.
    Varnet::Varnet without(Bundle::withInfoDictionary("/opt/zave/bin", std::nullopt));
    EXPECT_TRUE(without.infoDictionary().empty());
    EXPECT_EQ(without.appVersion(), std::nullopt);
    EXPECT_EQ(without.bundleDisplayName(), std::nullopt);
}

TEST(Varnet, EnvironmentFromTheSettingThenTheReceipt) {
    struct Case {
        std::optional<const char*> setting;
        std::optional<const char*> receipt;
        Environment expected;
    };
    // Some rows differ from a valid name by one capital letter. "StoreKit/SandboxReceipt" counts
    // as an ordinary store receipt and gives appStore. The setting "TestFlight" names nothing, so
    // the receipt decides, or debug when there is none.
    for (const auto& c : std::initializer_list<Case>{
             {std::nullopt, std::nullopt, Environment::debug},
             {std::nullopt, "StoreKit/sandboxReceipt", Environment::testFlight},
             {std::nullopt, "StoreKit/receipt", Environment::appStore},
             {std::nullopt, "StoreKit/SandboxReceipt", Environment::appStore},
             {"appStore", std::nullopt, Environment::appStore},
             {"testFlight", "StoreKit/receipt", Environment::testFlight},
             {"debug", "StoreKit/receipt", Environment::debug},
             {"TestFlight", "StoreKit/sandboxReceipt", Environment::testFlight},
             {"TestFlight", std::nullopt, Environment::debug},
         }) {
        PropertyListDictionary info{{"CFBundleIdentifier", "app.zave"}};
        if (c.setting) info["ZaveDistributionEnvironment"] = *c.setting;
        if (c.receipt) info["ZaveStoreReceiptPath"] = *c.receipt;
        Varnet::Varnet varnet(bundle(info));
        std::vector<std::string> errors;
        // The sink must be in place before the first environment() call, because that is the call
        // that logs a bad setting.
        Runtime::Log::setSink([&](const Runtime::Log::Entry& entry) {
            if (entry.level == Runtime::Log::Level::error) errors.push_back(entry.message);
        });
        EXPECT_EQ(varnet.environment(), c.expected) << c.setting.value_or("-") << " " << c.receipt.value_or("-");
        // Reset ahead of the ASSERT below, which leaves the test on failure and would otherwise
        // leave a sink that refers to a destroyed vector.
        Runtime::Log::resetSink();
        // A setting that names no environment is reported, not passed over in silence.
        const bool wrong = c.setting && !Varnet::environmentFromString(*c.setting);
        ASSERT_EQ(errors.size(), wrong ? 1u : 0u) << c.setting.value_or("-");
        if (wrong) {
            EXPECT_EQ(errors.front(), "ZaveDistributionEnvironment in Info.json is \"" + std::string(*c.setting) +
                                          "\", which is none of debug, testFlight, appStore; it is ignored");
        }
    }
    EXPECT_EQ(Varnet::Varnet(Bundle::atPath("/nonexistent-folder")).environment(), Environment::debug)
        << "a build without an information file is a development build";
}

TEST(Varnet, AWrittenEnvironmentWinsAndFirstReadsAgree) {
    // This receipt alone would give testFlight, so debug can only come from the setter.
    Varnet::Varnet varnet(bundle({{"ZaveStoreReceiptPath", "sandboxReceipt"}}));
    varnet.setEnvironment(Environment::debug);
    EXPECT_EQ(varnet.environment(), Environment::debug);

    Varnet::Varnet shared(bundle({{"ZaveStoreReceiptPath", "sandboxReceipt"}}));
    // One slot per thread, so the threads write to separate elements and need no lock; the results
    // are read only after the joins.
    std::vector<Environment> seen(8);
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) threads.emplace_back([&, i] { seen[i] = shared.environment(); });
    for (auto& t : threads) t.join();
    for (auto e : seen) EXPECT_EQ(e, Environment::testFlight);
}

TEST(Varnet, EnvironmentRawTextsMatchExactly) {
    // Round trip through both conversions, which catches a table row with a wrong or repeated
    // text.
    for (auto e : {Environment::debug, Environment::testFlight, Environment::appStore})
        EXPECT_EQ(Varnet::environmentFromString(Varnet::toString(e)), e);
    EXPECT_EQ(Varnet::toString(Environment::testFlight), "testFlight");
    EXPECT_EQ(Varnet::environmentFromString("testflight"), std::nullopt);
    EXPECT_EQ(Varnet::environmentFromString(""), std::nullopt);
}
