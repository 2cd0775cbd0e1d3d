/*
 * Checks how settings are read from an Info dictionary and from environment variables.
 * System::read takes both sources: a valid variable wins over its key, a key wins over the
 * default, and a refused key is recorded in problems. System::current answers for the main bundle
 * and logs those problems, so its case swaps the main bundle of the whole process and must put the
 * old one back. The httpsURL and text helpers look up single keys in a dictionary.
 */
#include "Platform/Foundation/System/Bundle.hpp"
#include "Platform/Foundation/System/InfoSettings.hpp"

#include "Tools/TestSupport/TestSupport.hpp"

#include <functional>
#include <string>
#include <vector>

using namespace Foundation;
using Runtime::Settings::NotificationAuthorization;
using Runtime::Settings::TrackingAuthorization;
using System = InfoSettings::System;

namespace {
// Makes an Environment from a table in place of the process's own variables, so the machine
// running the tests cannot change the result. The lambda owns the table, which was moved into it,
// and so does not depend on the caller's copy. A name not in the table gives nullopt, an unset
// variable, which is not the same as an empty one.
Runtime::Settings::Environment environmentOf(std::map<std::string, std::string> table) {
    return Runtime::Settings::Environment::read([table = std::move(table)](const char* name) -> std::optional<std::string> {
        auto found = table.find(name);
        if (found == table.end()) return std::nullopt;
        return found->second;
    });
}
} // namespace

TEST(InfoSettingsSystem, WithoutKeysOrVariablesTheSystemAnswersTheDefaults) {
    // Both sources are empty. The two authorizations have different defaults, restricted and
    // notDetermined, and an absent key is not a problem to report.
    const auto system = System::read(environmentOf({}), {});
    EXPECT_EQ(system.trackingAuthorization, TrackingAuthorization::restricted);
    EXPECT_EQ(system.notificationAuthorization, NotificationAuthorization::notDetermined);
    EXPECT_EQ(system.storefrontCountryCode, std::nullopt);
    EXPECT_EQ(system.storefrontIdentifier, std::nullopt);
    EXPECT_FALSE(system.canSendMail);
    EXPECT_TRUE(system.problems.empty());
}

TEST(InfoSettingsSystem, TheKeysAreReadAndTheEnvironmentWins) {
    // The values differ from the defaults checked above, so a key that was not read would show as
    // its default.
    const PropertyListDictionary info{{"ZaveTrackingAuthorization", "authorized"},
                                      {"ZaveNotificationAuthorization", "provisional"},
                                      {"ZaveStorefrontCountryCode", "FRA"},
                                      {"ZaveStorefrontIdentifier", "143442"},
                                      {"ZaveCanSendMail", true}};
    const auto fromInfo = System::read(environmentOf({}), info);
    EXPECT_EQ(fromInfo.trackingAuthorization, TrackingAuthorization::authorized);
    EXPECT_EQ(fromInfo.notificationAuthorization, NotificationAuthorization::provisional);
    EXPECT_EQ(fromInfo.storefrontCountryCode, "FRA");
    EXPECT_EQ(fromInfo.storefrontIdentifier, "143442");
    EXPECT_TRUE(fromInfo.canSendMail);
    EXPECT_TRUE(fromInfo.problems.empty());

    // Each variable differs from the key of the same setting, so the result shows which source
    // answered. Mail is a real flag in the dictionary but a word in the environment, where "no"
    // must read as false.
    const auto overridden = System::read(environmentOf({{"ZAVE_TRACKING_AUTHORIZATION", "denied"},
                                                        {"ZAVE_NOTIFICATION_AUTHORIZATION", "ephemeral"},
                                                        {"ZAVE_STOREFRONT_COUNTRY", "USA"},
                                                        {"ZAVE_STOREFRONT_ID", "143441"},
                                                        {"ZAVE_CAN_SEND_MAIL", "no"}}),
                                         info);
    EXPECT_EQ(overridden.trackingAuthorization, TrackingAuthorization::denied);
    EXPECT_EQ(overridden.notificationAuthorization, NotificationAuthorization::ephemeral);
    EXPECT_EQ(overridden.storefrontCountryCode, "USA");
    EXPECT_EQ(overridden.storefrontIdentifier, "143441");
    EXPECT_FALSE(overridden.canSendMail);

    // A refused variable is unset: the key answers (mail's "read as no" keeps it no).
    const auto refusedVariables = System::read(
        environmentOf({{"ZAVE_TRACKING_AUTHORIZATION", "always"}, {"ZAVE_STOREFRONT_COUNTRY", "usa"}}), info);
    // "always" is no tracking state and "usa" is not in capitals, so both variables are passed
    // over, and authorized and FRA come from info.
    EXPECT_EQ(refusedVariables.trackingAuthorization, TrackingAuthorization::authorized);
    EXPECT_EQ(refusedVariables.storefrontCountryCode, "FRA");
}

TEST(InfoSettingsSystem, EachWrongKeyIsRefusedWithItsNameAndTheDefaultKept) {
    // One wrong key for each row. The predicate checks that the setting kept its default, and the
    // message is compared whole, so a change of wording in InfoSettings has to be made here as
    // well.
    struct Case {
        const char* key;
        PropertyListValue value;
        const char* message;
        std::function<bool(const System&)> holds;
    };
    // The rows cover an unknown word, a value of the wrong type, a wrong capital ("Authorized" is
    // not authorized), a text of the wrong length and a text where a flag is needed.
    const std::vector<Case> cases{
        {"ZaveTrackingAuthorization", "always",
         "ZaveTrackingAuthorization in Info.json is \"always\", which is none of notDetermined, restricted, denied, "
         "authorized; it is ignored",
         [](const System& s) { return s.trackingAuthorization == TrackingAuthorization::restricted; }},
        {"ZaveTrackingAuthorization", true,
         "ZaveTrackingAuthorization in Info.json is not a text, which is none of notDetermined, restricted, denied, "
         "authorized; it is ignored",
         [](const System& s) { return s.trackingAuthorization == TrackingAuthorization::restricted; }},
        {"ZaveNotificationAuthorization", "Authorized",
         "ZaveNotificationAuthorization in Info.json is \"Authorized\", which is none of notDetermined, denied, "
         "authorized, provisional, ephemeral; notDetermined is used",
         [](const System& s) { return s.notificationAuthorization == NotificationAuthorization::notDetermined; }},
        {"ZaveStorefrontCountryCode", "FR",
         "ZaveStorefrontCountryCode in Info.json is \"FR\", which is none of three capital letters; there is no "
         "storefront",
         [](const System& s) { return s.storefrontCountryCode == std::nullopt; }},
        {"ZaveCanSendMail", "true",
         "ZaveCanSendMail in Info.json is \"true\", which is none of the flags true, false; mail cannot be sent",
         [](const System& s) { return !s.canSendMail; }},
    };
    for (const auto& c : cases) {
        const auto system = System::read(environmentOf({}), {{c.key, c.value}});
        EXPECT_TRUE(c.holds(system)) << c.message;
        // An ASSERT, because the next lines read problems[0], which an empty list does not have.
        ASSERT_EQ(system.problems.size(), 1u) << c.message;
        EXPECT_EQ(system.problems[0].setting, c.key);
        EXPECT_EQ(system.problems[0].message, c.message);
    }
    // An empty country is no storefront, not a wrong one.
    EXPECT_TRUE(System::read(environmentOf({}), {{"ZaveStorefrontCountryCode", ""}}).problems.empty());
}

TEST(InfoSettingsSystem, TheMainBundlesWrongValueIsLoggedOnceForThatBundle) {
    // The main bundle is shared by the whole process, so it is kept here and restored at the end.
    // The checks in between are EXPECTs, which do not return early, so the restoring line is
    // reached even when one of them fails.
    const auto main = Bundle::main();
    Bundle::setMain(Bundle::withInfoDictionary("/opt/zave", PropertyListDictionary{{"ZaveCanSendMail", "yes"}}));
    std::optional<bool> canSendMail;
    // current is asked twice, and the log must still hold a single message.
    auto errors = TestSupport::errorsLoggedBy([&] {
        canSendMail = System::current().canSendMail;
        canSendMail = System::current().canSendMail;
    });
    EXPECT_EQ(canSendMail, false);
    EXPECT_EQ(errors, std::vector<std::string>{"ZaveCanSendMail in Info.json is \"yes\", which is none of the flags "
                                               "true, false; mail cannot be sent"});
    // Another main bundle must be read afresh: an answer remembered from the first one would still
    // be false.
    Bundle::setMain(Bundle::withInfoDictionary("/opt/zave", PropertyListDictionary{{"ZaveCanSendMail", true}}));
    errors = TestSupport::errorsLoggedBy([&] { canSendMail = System::current().canSendMail; });
    EXPECT_EQ(canSendMail, true);
    EXPECT_TRUE(errors.empty());
    Bundle::setMain(main);
}

TEST(InfoSettings, AddressesAreHttpsWithAHostAndAnotherIsRefusedWithTheKey) {
    const PropertyListDictionary info{{"Good", "https://monitoring.test/v1"}, {"Plain", "http://monitoring.test"},
                                      {"NoHost", "https:///v1"},            {"Number", 3},
                                      {"Name", "Zave"}};
    EXPECT_EQ(InfoSettings::httpsURL(info, "Absent", "unused"), std::nullopt);
    std::optional<URL> good;
    auto errors = TestSupport::errorsLoggedBy([&] { good = InfoSettings::httpsURL(info, "Good", "unused"); });
    ASSERT_TRUE(good);
    EXPECT_EQ(good->absoluteString(), "https://monitoring.test/v1");
    EXPECT_TRUE(errors.empty());
    // Plain has the wrong scheme, NoHost has nothing between its second and third slash, and
    // Number is not a text. The three are refused with the same form of message.
    for (const char* key : {"Plain", "NoHost", "Number"}) {
        std::optional<URL> refused;
        // The last argument becomes the end of the logged message, where it tells the reader what
        // happens instead.
        errors = TestSupport::errorsLoggedBy([&] { refused = InfoSettings::httpsURL(info, key, "the default is used"); });
        EXPECT_EQ(refused, std::nullopt) << key;
        ASSERT_EQ(errors.size(), 1u) << key;
        // rfind with position 0 can match only at the very start, so this checks that the message
        // begins with the key's name.
        EXPECT_EQ(errors[0].rfind(std::string(key) + " in Info.json is ", 0), 0u) << errors[0];
        EXPECT_NE(errors[0].find("which is none of the https URLs; the default is used"), std::string::npos) << errors[0];
    }
    EXPECT_EQ(InfoSettings::text(info, "Name"), "Zave");
    // A value of another type is not converted: the number 3 gives nullopt, not the text "3".
    EXPECT_EQ(InfoSettings::text(info, "Number"), std::nullopt);
    EXPECT_EQ(InfoSettings::text(info, "Absent"), std::nullopt);
}
