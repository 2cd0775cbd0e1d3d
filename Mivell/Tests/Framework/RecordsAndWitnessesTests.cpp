/*
 * Builds small records, readers and contents and compares what comes out of them. The image test
 * uses a local generator that notes each request and refuses it; the reader test uses the shared
 * recording client and changes its fields between reads. No test needs a network or a real image.
 */
#include "Mivell/Sources/Common/Configurations/MivellConfigurations.hpp"
#include "Mivell/Sources/Common/Utilities/NotificationContent.hpp"
#include "Mivell/Sources/Common/Utilities/UIImageRecipe.hpp"
#include "Mivell/Sources/Common/Witnesses/TavloReaderWitness.hpp"
#include "Mivell/Tests/Framework/RecordingTavlo.hpp"

#include <gtest/gtest.h>

#include <memory>

TEST(MivellConfigurations, ShortInitialisersLeaveTheRestEmpty) {
    // The outro is the one text not given here, and it must come out as an empty text. The four
    // texts in braces fill the alert dialog in order, the last being the copy button.
    const auto support = Mivell::CustomerSupportConfigurations::withoutOutro(
        "Hello", {"No mail", "Write to %@", "OK", "Copy"}, "support@example.test", "privacy@example.test");
    EXPECT_EQ(support.emailIntroMessage, "Hello");
    EXPECT_EQ(support.emailOutroMessage, "");
    EXPECT_EQ(support.alertDialogModel.copyEmailButton, "Copy");
    EXPECT_EQ(support.privacyEmail, "privacy@example.test");

    // Takes the blocking texts, the store button title and the error message. The non-blocking
    // texts and the cancel title are not given and must be empty.
    const auto update = Mivell::ForceUpdaterConfigurations::blockingOnly(
        {"Update Available!", "You have to update the app to continue"}, "Go To App Store", "You should update the app to continue.");
    EXPECT_EQ(update.nonBlockingAlertTexts.title, "");
    EXPECT_EQ(update.nonBlockingAlertTexts.message, "");
    EXPECT_EQ(update.alertButtonTexts.cancelButtonTitle, "");
    EXPECT_EQ(update.alertButtonTexts.goToStoreButtonTitle, "Go To App Store");
    EXPECT_EQ(update.blockingAlertTexts.message, "You have to update the app to continue");
    EXPECT_EQ(update.forceUpdaterAppSetupErrorMessage, "You should update the app to continue.");

    // The identifier is held as a function returning an optional, so the check below has to call
    // it. Comparing the optional with "x" also fails if it comes back empty.
    const auto analytics = Mivell::AnalyticsConfigurations::make(true, {{"extra", [] { return std::optional<std::string>("x"); }}},
                                                                 {Mivell::TrackingServiceKind::consoleLogger()}, {}, "key");
    EXPECT_TRUE(analytics.installedBeforeTavlo);
    EXPECT_EQ(analytics.customIdentifier.at("extra")(), "x");
    EXPECT_EQ(analytics.kestrinKey, "key");
}

namespace {

// Notes the URL of each recipe it is asked for and answers with an already rejected promise, so
// the outcome is there at once and no image has to exist.
struct CountingGenerator final : Mivell::UIImageGenerator {
    std::vector<std::string> asked;
    Promises::Promise<std::shared_ptr<UIKit::UIImage>> image(const Mivell::UIImageRecipe& recipe) override {
        asked.push_back(recipe.url.absoluteString());
        return Promises::Promise<std::shared_ptr<UIKit::UIImage>>::rejected(Foundation::Error("T", 1, "no image"));
    }
};

} // namespace

TEST(TavloReaderWitness, ReadsTheClientAtEachCall) {
    auto client = std::make_shared<FrameworkTests::RecordingTavlo>();
    client->sessionData = {{"session", 0}};
    client->userInfo = {{"user", "u"}};
    client->installTimestamp = 1700000000.5;
    // The reader is made before the session data and id change below. One that copied the readings
    // here would still answer 0 for "session" after the client says 1.
    const auto reader = Mivell::TavloReaderWitness::live(client);
    EXPECT_EQ(reader.currentSessionId(), Tavlo::noopUUID());
    EXPECT_EQ(reader.sessionDataTavloValue(), (Tavlo::TavloDictionary{{"session", 0}}));
    client->sessionData = {{"session", 1}};
    client->sessionId = *Foundation::UUID::uuidString("00000000-0000-0000-0000-000000000002");
    EXPECT_EQ(reader.currentSessionId(), client->sessionId);
    EXPECT_EQ(reader.sessionDataTavloValue(), (Tavlo::TavloDictionary{{"session", 1}}));
    EXPECT_EQ(reader.userInfoTavloValue(), (Tavlo::TavloDictionary{{"user", "u"}}));
    // The value ends in one half, which a double holds exactly, so plain equality is enough.
    EXPECT_EQ(reader.firstInstallTimestamp(), 1700000000.5);
}

TEST(UIImageRecipe, AsksItsGeneratorForItself) {
    auto generator = std::make_shared<CountingGenerator>();
    const Mivell::UIImageRecipe recipe{*Foundation::URL::string("https://cdn.example.test/a.png"), generator};
    // The recipe passes itself to the generator it carries, which is why the generator sees
    // exactly this recipe's URL, once.
    auto image = recipe.image();
    EXPECT_EQ(generator->asked, std::vector<std::string>{"https://cdn.example.test/a.png"});
    // Asserted first because the next line dereferences it. The outer value says the promise is
    // settled, the inner one whether it holds an image or an error.
    ASSERT_TRUE(image.result());
    EXPECT_FALSE(*image.result());
}

TEST(NotificationContent, SetsOnlyWhatIsGiven) {
    UserNotifications::UNMutableNotificationContent bodyOnly;
    bodyOnly.body = "Time to practise";
    // Comparing with a content on which only the body was set also covers the title and user info
    // that were left out.
    EXPECT_EQ(Mivell::makeNotificationContent(std::nullopt, "Time to practise", std::nullopt), bodyOnly);

    const Foundation::PropertyListDictionary info{{"route", std::string("daily")}, {"id", std::int64_t(7)}};
    auto full = Mivell::makeNotificationContent("Daily class", "Ready", info);
    EXPECT_EQ(full.title, "Daily class");
    EXPECT_EQ(full.body, "Ready");
    EXPECT_EQ(full.userInfo, info);
}
