/*
 * Checks that the English table in the repository matches the keys known to Localizable, and that
 * texts are looked up and filled in correctly. The first two tests parse the repository's JSON
 * directly, while accessor calls read the main bundle, which a global test environment points at a
 * fixture folder before the tests run. The last test changes LC_ALL for the whole process and then
 * puts it back, so it must not run alongside other tests in the same process.
 */
#include "App/Resources/Localizable.hpp"
#include "App/Resources/LocalizedText.hpp"
#include "Platform/Foundation/System/Bundle.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

namespace fs = std::filesystem;

namespace {

const fs::path kSource = ZAVE_SOURCE_DIR;
// Must stay below kSource, because globals in one file are initialised from top to bottom.
const fs::path kFixture = kSource / "App/Tests/Catalogue/Fixture";

// The table in the repository, in its order.
std::vector<std::pair<std::string, std::string>> englishTable() {
    std::ifstream in(kSource / "App/Resources/Strings/en/Localizable.json");
    // ordered_json keeps the order of the file, where plain nlohmann::json would sort the keys and
    // spoil the comparison with allKeys(). Missing or malformed input makes parse throw, which
    // fails the calling test.
    nlohmann::ordered_json json = nlohmann::ordered_json::parse(in);
    std::vector<std::pair<std::string, std::string>> entries;
    for (auto& [key, value] : json.items()) entries.emplace_back(key, value.get<std::string>());
    return entries;
}

std::map<std::string, std::string> englishMap() {
    auto entries = englishTable();
    return {entries.begin(), entries.end()};
}

// The catalogue's namespace of a key: its components but the last, each in
// upper camel case.
std::string namespaceOf(const std::string& key) {
    std::string name = "Localizable";
    std::size_t start = 0;
    // Each round handles one component that ends in a dot, so what follows the last dot never gets
    // into the name. A key without a dot, such as notMastered, gives plain Localizable;
    // legal_update.description.x gives Localizable.LegalUpdate.Description.
    for (auto dot = key.find('.'); dot != std::string::npos; start = dot + 1, dot = key.find('.', start)) {
        name += '.';
        bool upper = true;
        for (char c : key.substr(start, dot - start)) {
            if (c == '_') upper = true;
            else {
                name += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
                upper = false;
            }
        }
    }
    return name;
}

// The result is 0, 1 or 2. The second placeholder is looked for first, because a text holding both
// %1@ and %2@ would otherwise count as 1. A lone percent sign counts as none.
int placeholders(const std::string& text) {
    if (text.find("%2@") != std::string::npos) return 2;
    return text.find("%@") != std::string::npos || text.find("%1@") != std::string::npos ? 1 : 0;
}

// The accessors read the fixture bundle: its table lacks most keys.
class FixtureBundle : public ::testing::Environment {
public:
    // The bundle has to be set before the first test: a text made through lazyStringConstant keeps
    // its first value, so a later change of bundle would not reach it.
    void SetUp() override { Foundation::Bundle::setMain(Foundation::Bundle::atPath(kFixture)); }
};
// googletest owns and deletes the environment, so this pointer must not be deleted. The variable
// makes the registration happen during static initialisation, before the tests are started.
const auto* const fixtureBundle = ::testing::AddGlobalTestEnvironment(new FixtureBundle);

} // namespace

TEST(TextCatalogue, HoldsEveryKeyInNamespacesOfTheirSizes) {
    auto table = englishTable();
    // Adding or removing a text changes this total, a namespace size and an argument count below.
    // The argument counts add up to the same number: 242 + 28 + 13 = 283.
    ASSERT_EQ(table.size(), 283u);
    // The views point into the strings of table, which must therefore stay alive and unchanged
    // while keys is in use.
    std::vector<std::string_view> keys;
    for (const auto& entry : table) keys.push_back(entry.first);
    EXPECT_EQ(keys, Localizable::allKeys()) << "regenerate the accessors from the table";

    std::map<std::string, int> sizes;
    std::map<int, int> byArguments;
    for (const auto& [key, text] : table) {
        ++sizes[namespaceOf(key)];
        ++byArguments[placeholders(text)];
    }
    const std::map<std::string, int> expected{
        {"Localizable", 29}, {"Localizable.AgePicker", 1}, {"Localizable.Alert", 2},
        {"Localizable.AmbientSoundPopup", 1}, {"Localizable.AppSetup", 3}, {"Localizable.BirthyearPicker", 1},
        {"Localizable.ChangeCoach", 1}, {"Localizable.ClassDetails", 4}, {"Localizable.ClassFeedback", 18},
        {"Localizable.ClassSettings", 8}, {"Localizable.CoachMessage", 38}, {"Localizable.CoachPopup", 1},
        {"Localizable.CoursePicker", 3}, {"Localizable.CoursePicker.Detail", 9},
        {"Localizable.CoursePicker.Progress", 4}, {"Localizable.CoursePickerCard", 1},
        {"Localizable.CourseSettings", 3}, {"Localizable.ForceUpdater", 7}, {"Localizable.FreeClass", 8},
        {"Localizable.GenderPicker", 1}, {"Localizable.GenericAlert", 4}, {"Localizable.Home", 21},
        {"Localizable.LegalUpdate", 2}, {"Localizable.LegalUpdate.Description", 3},
        {"Localizable.LegalUpdate.Error", 3}, {"Localizable.LiveQuitClassPopup", 4}, {"Localizable.Loader", 2},
        {"Localizable.MeetOndessa", 1}, {"Localizable.MeetOndessa.ImageSlider", 3},
        {"Localizable.MeetOndessa.LongText", 4}, {"Localizable.MeetOndessa.Title", 2},
        {"Localizable.Onboarding", 24}, {"Localizable.Onboarding.NameSelection", 1},
        {"Localizable.Onboarding.UserInfo", 2}, {"Localizable.OnboardingChat", 1}, {"Localizable.Poses", 1},
        {"Localizable.Poses.Detail", 4}, {"Localizable.Poses.Search", 6}, {"Localizable.Profile", 13},
        {"Localizable.Profile.AboutYou", 8}, {"Localizable.RemindersPickerPopup", 2},
        {"Localizable.RemindersPopup", 3}, {"Localizable.RemindersSettings", 8}, {"Localizable.ResetOnboarding", 2},
        {"Localizable.ReviewFlow", 13}, {"Localizable.Setting", 2}, {"Localizable.Tos", 1}};
    EXPECT_EQ(sizes, expected);
    EXPECT_EQ(byArguments, (std::map<int, int>{{0, 242}, {1, 28}, {2, 13}}));
}

TEST(TextCatalogue, EnglishTextsKeepTheirBlanksBreaksTagsAndPlaceholders) {
    auto table = englishMap();
    struct Case {
        const char* key;
        const char* text;
    };
    for (auto [key, text] : std::initializer_list<Case>{
             {"notMastered", "Not Mastered"},
             {"coach_message.a_free_classs", "a free class"},
             {"onboarding.question_1", "Thanks for choosing me! \nWhat's your name?"},
             {"app_setup.something_wrong", "Something went wrong.\nPlease try again later..."},
             {"class_feedback.easy_title", "👎\nToo easy"},
             {"class_settings.length", "LENGTH <sub>(Around)</sub>"},
             {"legal_update.description.both_pn_and_tos_updated",
              "We have updated our <pn>Privacy Notice</pn> and <tos>Terms of Service</tos>. Please feel free to take a look."},
             {"coach_message.course_started",
              "Welcome to %1@. This course comprises %2@ classes. Go ahead and start the first one! 👏 "},
             {"coach_message.class_completed_course_ok_morning_1",
              "Great job, %@! Doing zave is a great way to start the day. I’m sure that you’ll have a great one. ☀️ "},
             {"home.enable_reminders", "Remind Me"},
             {"home.follow_on_instagram", "Follow us on Instagram"},
             {"home.resume_class", "Resume Class"},
             {"meet_ondessa.title.bottom", "Meet Ondessa"},
             {"profile.meet_ondessa", "Meet Ondessa"},
             {"class_details.start_class", "Start Class"},
             {"alert.enable", "Enable"},
             {"review_flow.question",
              "Hey %@, are you enjoying the app? If so, please tell me, otherwise I'll lose my job. Ahah just kidding. "
              "Or maybe not...😰"},
             {"force_updater.non_blocking_message", "There is a new version on the store.\nWhy don't you check it out?"},
         }) {
        // Stops before table[key], which would insert an empty text for an absent key and report a
        // misleading difference.
        ASSERT_TRUE(table.count(key)) << key;
        EXPECT_EQ(table[key], text) << key;
    }
    // The key in the table ends in three s, as the list above shows, and the spelling with two
    // must not appear beside it.
    EXPECT_FALSE(table.count("coach_message.a_free_class"));
}

TEST(TextCatalogue, AccessorsReadTheBundleAndGiveTheKeyWhenItIsMissing) {
    // The fixture's table has a handful of entries.
    EXPECT_EQ(Localizable::Alert::enable(), "alert.enable");
    EXPECT_EQ(Localizable::ClassSettings::coachName("Quenby"), "Coach Quenby");
    EXPECT_EQ(Localizable::ClassSettings::coachName(3), "Coach 3");
    EXPECT_EQ(Localizable::yes(), "100% Yes");
    EXPECT_EQ(Localizable::CoachMessage::courseStarted("Flow", 12),
              "Welcome to Flow. This course comprises 12 classes. Go ahead and start the first one! 👏 ");
    EXPECT_EQ(Localizable::CoachMessage::appSetupFirstMessageToday("evening", "Anna"),
              "Good evening Anna. It’s good to see you again. 👋 Are you ready for your next class?");
    EXPECT_EQ(Localizable::Poses::Detail::stepTitle(2), "STEP 2");
    EXPECT_EQ(Localizable::CoachMessage::aFreeClasss(), "a free class");
    // The fixture has no text for this key, so there is no placeholder to fill and the argument
    // 500 leaves no trace.
    EXPECT_EQ(Localizable::GenericAlert::errorWithStatusMessage(500), "generic_alert.error_with_status_message");
}

TEST(TextCatalogue, AStaticEntryIsMadeOnceAndKeepsItsFirstText) {
    std::once_flag flag;
    std::string storage;
    std::atomic<int> made{0};
    // Each run gives a different text, so a second run would show in the returned string as well
    // as in the counter.
    auto make = [&] {
        ++made;
        return std::string("text ") + std::to_string(made.load());
    };
    std::string first, second;
    std::thread a([&] { first = LocalizedText::lazyStringConstant(flag, storage, make); });
    std::thread b([&] { second = LocalizedText::lazyStringConstant(flag, storage, make); });
    // first and second are plain strings written by the threads, so they may be read only after
    // both joins.
    a.join();
    b.join();
    EXPECT_EQ(made.load(), 1);
    EXPECT_EQ(first, "text 1");
    EXPECT_EQ(second, "text 1");
    EXPECT_EQ(LocalizedText::lazyStringConstant(flag, storage, make), "text 1");
}

TEST(TextCatalogue, ATranslationWithWrongPlaceholdersPutsInWhatItCan) {
    // A formatting entry looks its key up at each call, in the locale's table.
    const char* previous = std::getenv("LC_ALL");
    // setenv may invalidate what getenv returned, so the value is copied first. Afterwards
    // previous serves only to tell an unset variable from an empty one, since kept is empty for
    // both.
    const std::string kept = previous ? previous : "";
    ::setenv("LC_ALL", "fr_FR", 1);
    // Both texts are fetched before anything is checked, so LC_ALL is already restored when the
    // comparisons run. In the expected French text 12 stands before Flow although Flow is passed
    // first: a translation may reorder its arguments.
    const std::string french = Localizable::CoachMessage::courseStarted("Flow", 12);
    const std::string coach = Localizable::ClassSettings::coachName("Quenby");
    if (previous) ::setenv("LC_ALL", kept.c_str(), 1);
    else ::unsetenv("LC_ALL");
    // It never reads past the arguments and leaves printf formats alone.
    EXPECT_EQ(french, " %d %s % %99999999999999999999@ 12 Flow%");
    EXPECT_EQ(coach, "Coach Quenby") << "a key without a French text reads the English table";
    // Repeats the call under the restored locale to show that the French text was not kept from
    // the earlier lookup.
    EXPECT_EQ(Localizable::CoachMessage::courseStarted("Flow", 12),
              "Welcome to Flow. This course comprises 12 classes. Go ahead and start the first one! 👏 ");
}
