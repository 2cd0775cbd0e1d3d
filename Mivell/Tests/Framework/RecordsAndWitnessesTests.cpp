#include "Mivell/Sources/Common/Configurations/MivellConfigurations.hpp"
#include "Mivell/Sources/Common/Utilities/UIImageRecipe.hpp"
#include "Mivell/Sources/Common/Witnesses/TavloReaderWitness.hpp"
#include "Tavlo/Sources/Core/TavloManager.hpp"

#include <gtest/gtest.h>

#include <memory>

TEST(MivellConfigurations, ShortInitialisersLeaveTheRestEmpty) {
    const auto support = Mivell::CustomerSupportConfigurations::withoutOutro(
        "Hello", {"No mail", "Write to %@", "OK", "Copy"}, "support@example.test", "privacy@example.test");
    EXPECT_EQ(support.emailIntroMessage, "Hello");
    EXPECT_EQ(support.emailOutroMessage, "");
    EXPECT_EQ(support.alertDialogModel.copyEmailButton, "Copy");
    EXPECT_EQ(support.privacyEmail, "privacy@example.test");

    const auto update = Mivell::ForceUpdaterConfigurations::blockingOnly(
        {"Update Available!", "You have to update the app to continue"}, "Go To App Store", "You should update the app to continue.");
    EXPECT_EQ(update.nonBlockingAlertTexts.title, "");
    EXPECT_EQ(update.nonBlockingAlertTexts.message, "");
    EXPECT_EQ(update.alertButtonTexts.cancelButtonTitle, "");
    EXPECT_EQ(update.alertButtonTexts.goToStoreButtonTitle, "Go To App Store");
    EXPECT_EQ(update.blockingAlertTexts.message, "You have to update the app to continue");
    EXPECT_EQ(update.forceUpdaterAppSetupErrorMessage, "You should update the app to continue.");

    const auto analytics = Mivell::AnalyticsConfigurations::make(true, {{"extra", [] { return std::optional<std::string>("x"); }}},
                                                                 {Mivell::TrackingServiceKind::consoleLogger()}, {}, "key");
    EXPECT_TRUE(analytics.installedBeforeTavlo);
    EXPECT_EQ(analytics.customIdentifier.at("extra")(), "x");
    EXPECT_EQ(analytics.kestrinKey, "key");
}

namespace {

// A tracking client whose session changes between readings.
struct ChangingTavlo final : Tavlo::TavloManager {
    int session = 0;
    Tavlo::TavloDictionary sessionDataTavloValue() override { return {{"session", session}}; }
    Tavlo::TavloDictionary userInfoTavloValue() override { return {{"user", "u"}}; }
    std::optional<double> firstInstallTimestamp() override { return 1700000000.5; }
    std::string keychainId() override { return {}; }
    std::string userDefaultsId() override { return {}; }
    Foundation::UUID currentSessionId() override {
        return *Foundation::UUID::uuidString(session == 0 ? "00000000-0000-0000-0000-000000000001" : "00000000-0000-0000-0000-000000000002");
    }
    Foundation::UUID currentProcessId() override { return Tavlo::noopUUID(); }
    bool installedBeforeTavlo() override { return false; }
    void start(std::shared_ptr<Tavlo::TavloDependencies>) override {}
    void addSessionData(const std::string&, const Tavlo::TavloValue&) override {}
    void updateSessionData(const Tavlo::TavloDictionary&) override {}
    void addUserInfo(const std::string&, const Tavlo::TavloValue&) override {}
    void updateUserInfo(const Tavlo::TavloDictionary&) override {}
    void trackUserAction(const std::string&, const Tavlo::TavloDictionary&) override {}
    void trackCustomEvent(const std::string&, const Tavlo::TavloDictionary&) override {}
    void trackLog(const std::string&, Tavlo::Tavlo::Severity, const Tavlo::TavloDictionary&) override {}
    void trackDebugEvent(Tavlo::Tavlo::Severity, const std::string&, const std::string&, const std::optional<std::string>&,
                         const std::optional<std::string>&, const Tavlo::TavloDictionary&, const std::string&,
                         const std::string&, std::uint64_t) override {}
    void trackDebugEvent(Tavlo::Tavlo::Severity, const std::string&, const std::string&, const std::optional<std::string>&,
                         const std::optional<std::string>&, const std::optional<std::string>&,
                         const std::optional<std::string>&, const Tavlo::TavloDictionary&, const std::string&,
                         const std::string&, std::uint64_t) override {}
    void trackExperimentSegmentsReceived(const std::map<std::string, std::int64_t>&) override {}
    void isBaselineUserDidChange(bool) override {}
    void setAnalyticsTrackingConsent(bool) override {}
    void setProfilingTrackingConsent(bool) override {}
    void addTechnicalEvents(const std::set<std::string>&) override {}
    void addProfilingOnlyEvents(const std::set<std::string>&) override {}
};

struct CountingGenerator final : Mivell::UIImageGenerator {
    std::vector<std::string> asked;
    Promises::Promise<std::shared_ptr<UIKit::UIImage>> image(const Mivell::UIImageRecipe& recipe) override {
        asked.push_back(recipe.url.absoluteString());
        return Promises::Promise<std::shared_ptr<UIKit::UIImage>>::rejected(Foundation::Error("T", 1, "no image"));
    }
};

} // namespace

TEST(TavloReaderWitness, ReadsTheClientAtEachCall) {
    auto client = std::make_shared<ChangingTavlo>();
    const auto reader = Mivell::TavloReaderWitness::live(client);
    const Foundation::UUID first = reader.currentSessionId();
    EXPECT_EQ(reader.sessionDataTavloValue(), (Tavlo::TavloDictionary{{"session", 0}}));
    client->session = 1;
    EXPECT_NE(reader.currentSessionId(), first);
    EXPECT_EQ(reader.sessionDataTavloValue(), (Tavlo::TavloDictionary{{"session", 1}}));
    EXPECT_EQ(reader.userInfoTavloValue(), (Tavlo::TavloDictionary{{"user", "u"}}));
    EXPECT_EQ(reader.firstInstallTimestamp(), 1700000000.5);
}

TEST(UIImageRecipe, AsksItsGeneratorForItself) {
    auto generator = std::make_shared<CountingGenerator>();
    const Mivell::UIImageRecipe recipe{*Foundation::URL::string("https://cdn.example.test/a.png"), generator};
    auto image = recipe.image();
    EXPECT_EQ(generator->asked, std::vector<std::string>{"https://cdn.example.test/a.png"});
    ASSERT_TRUE(image.result());
    EXPECT_FALSE(*image.result());
}
