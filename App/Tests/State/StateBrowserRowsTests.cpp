/*
 * Checks the rows that the staff menu's state browser builds from an `AppState`, comparing titles
 * and subtitles as plain text. The test fills a state, turns it into menu items through the
 * framework's base type, and walks down the sub-menus with `open`, while `shown` flattens each
 * level into pairs that can be compared. Rows come sorted by field name, and several checks pick a
 * row by its index, so a new field that sorts earlier in a slice shifts them. After the state is
 * changed, the items are built again before they are read.
 */
#include "App/State/AppState.hpp"
#include "Mivell/Sources/Components/SecretMenu/Screens/StateBrowser.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using Mivell::Models::SecretMenu::Item;
using Mivell::Models::SecretMenu::ItemList;
using Row = std::pair<std::string, std::string>;  // title, subtitle ("menu" for a sub-menu)

// Reduces each item to its two texts. A sub-menu always reads "menu", whatever subtitle it may
// have; for other items a missing subtitle provider and a provider without a value both give an
// empty text.
std::vector<Row> shown(const ItemList& items) {
    std::vector<Row> rows;
    for (const auto& item : items) {
        const auto& ui = item.ui();
        rows.emplace_back(ui.titleProvider(), item.as<Item::Menu>()      ? "menu"
                                              : ui.subtitleProvider ? ui.subtitleProvider().value_or("")
                                                                    : "");
    }
    return rows;
}

// Finds the first row with this title and builds its sub-menu by calling the provider that
// `items()` returns. A missing row or one that is no sub-menu is recorded as a failure and gives
// an empty list, so the calling test goes on and a nested `open` reports its own missing row.
ItemList open(const ItemList& items, const std::string& title) {
    for (const auto& item : items)
        if (item.ui().titleProvider() == title) {
            const auto* menu = item.as<Item::Menu>();
            EXPECT_TRUE(menu) << title << " is no sub-menu";
            return menu ? menu->items()() : ItemList();
        }
    ADD_FAILURE() << "no row " << title;
    return {};
}

// The staff menu's browser reads the app's own state through the framework's
// view of it: every field, stored or not, under its name.
TEST(StateBrowserRows, TheAppStateShowsItsFieldsByNameWithTheirKinds) {
    AppState state;
    state.migrationState = AppState::MigrationState::done;
    state.userData.onboarding.chosenCoach = Models::Coach::secondCoach;
    state.userData.onboarding.name = "Ada";
    state.userData.reminderPreferences.reminderWeekDays = {2, 4};
    state.uiState.live.isLiveViewShown = true;
    state.mivell.review().userPreference = Mivell::ReviewState::UserPreference::like;
    state.mivell.review().lastRequestDate = Foundation::Date::timeIntervalSince1970(1709296200);

    // The browser is handed only the framework's base type, yet it has to list the fields of the
    // concrete app state.
    const ItemList first = Mivell::stateBrowserItems(static_cast<const Mivell::AnyStateWithMivell&>(state));
    // Slices that are never persisted, such as `uiState` and `environment`, are listed beside the
    // stored ones. A question mark after the name marks an optional, which reads "nil" while
    // empty, and an enumeration shows its qualified case.
    EXPECT_EQ(shown(first), (std::vector<Row>{{"consentState", "menu"},
                                              {"environment", "menu"},
                                              {"internalMigration", "0"},
                                              {"localFileState", "menu"},
                                              {"migrationState", "AppState.MigrationState.done"},
                                              {"mivell", "menu"},
                                              {"restorableClassState?", "nil"},
                                              {"turnstilesState", "menu"},
                                              {"uiState", "menu"},
                                              {"userData", "menu"}}));
    EXPECT_EQ(shown(open(open(first, "uiState"), "live"))[0], (Row{"choosenBackgroundSoundId?", "nil"}));
    EXPECT_EQ(shown(open(open(first, "uiState"), "live"))[1], (Row{"isLiveViewShown", "true"}));

    const ItemList onboarding = open(open(first, "userData"), "onboarding");
    // The question mark belongs to the field's type and stays when a value is set; the value
    // itself is shown without any wrapping.
    EXPECT_EQ(shown(onboarding)[1], (Row{"chosenCoach?", "Models.Coach.secondCoach"}));
    EXPECT_EQ(shown(onboarding)[7], (Row{"name?", "Ada"}));
    // The feedback was not set above, so this is its default. The stored form of that same default
    // is the text "great", which is why the case name is checked here.
    EXPECT_EQ(shown(open(first, "userData"))[3], (Row{"lastClassFeedback", "Models.ClassFeedback.ok"}))
        << "an enumeration shows its case, not its stored text";
    const ItemList reminders = open(open(first, "userData"), "reminderPreferences");
    // Elements of a list have no names of their own, so each row repeats the field's name followed
    // by empty brackets, without an index.
    EXPECT_EQ(shown(open(reminders, "reminderWeekDays")),
              (std::vector<Row>{{"reminderWeekDays[]", "2"}, {"reminderWeekDays[]", "4"}}));
    // An empty map is a plain row reading "[:]" and not a sub-menu, so there would be nothing to
    // `open` here until an entry is added. It is the last row because its name sorts last in the
    // slice.
    EXPECT_EQ(shown(reminders).back(), (Row{"scheduledNotificationsForNext30Days", "[:]"}));
    // A map keyed by dates labels each entry with its date; an identifier shows as its text.
    state.userData.reminderPreferences.scheduledNotificationsForNext30Days = {
        {Foundation::Date::timeIntervalSince1970(1709296200), Models::ContentID("reminder_3")}};
    // The items are built anew, since `first` was made while the map was still empty.
    const ItemList scheduled = open(open(open(Mivell::stateBrowserItems(static_cast<const Mivell::AnyStateWithMivell&>(state)),
                                              "userData"),
                                         "reminderPreferences"),
                                    "scheduledNotificationsForNext30Days");
    // 1709296200 seconds after 1970 is 12:30 UTC on 1 March 2024. As a map key the date is written
    // with a space and "+0000"; as a field's value, in `lastRequestDate?` below, the same instant
    // takes the ISO form with "T" and "Z".
    EXPECT_EQ(shown(scheduled),
              (std::vector<Row>{{"scheduledNotificationsForNext30Days[2024-03-01 12:30:00 +0000]", "reminder_3"}}));

    const ItemList mivell = open(first, "mivell");
    // Every sub-slice of the framework is a sub-menu, even those whose fields are still unset.
    EXPECT_EQ(shown(mivell), (std::vector<Row>{{"analytics", "menu"},
                                               {"appSetup", "menu"},
                                               {"augurelRequestsState", "menu"},
                                               {"authentication", "menu"},
                                               {"experiments", "menu"},
                                               {"forceUpdaterState", "menu"},
                                               {"legal", "menu"},
                                               {"marketing", "menu"},
                                               {"recipeProvider", "menu"},
                                               {"remoteConfiguration", "menu"},
                                               {"remoteContents", "menu"},
                                               {"review", "menu"},
                                               {"secretMenu", "menu"},
                                               {"userNotification", "menu"}}));
    // A late-initialized field carries the prefix `@LateInit` and reads "NOT_SET" before its first
    // value, which keeps it apart from an empty optional and its "nil". The fields set at the top
    // of the test appear among untouched defaults.
    EXPECT_EQ(shown(open(mivell, "review")),
              (std::vector<Row>{{"@LateInit configuration", "NOT_SET"},
                                {"hardTriggerCount", "0"},
                                {"lastAppVersion?", "nil"},
                                {"lastRequestDate?", "2024-03-01T12:30:00Z"},
                                {"lastReviewedVersion?", "nil"},
                                {"requestsCountInCurrentVersion", "0"},
                                {"shouldBypassTriggerCount", "false"},
                                {"softTriggerCount", "0"},
                                {"userPreference", "Mivell.ReviewState.UserPreference.like"}}));
    EXPECT_EQ(shown(open(mivell, "authentication")),
              (std::vector<Row>{{"@LateInit encryption", "NOT_SET"}, {"@LateInit user", "NOT_SET"}}));
    EXPECT_EQ(shown(open(mivell, "legal")), (std::vector<Row>{{"@LateInit privacyNotice", "NOT_SET"},
                                                              {"@LateInit termsOfService", "NOT_SET"},
                                                              {"trackingConsent", "menu"}}));
    // Only the first row is checked, as an example of an enumeration from the framework's own
    // state.
    EXPECT_EQ(shown(open(mivell, "secretMenu"))[0],
              (Row{"augurelBackendEndpoint", "Mivell.SecretMenuState.AugurelBackendEndpoint.production"}));

    // A configuration set by the backend opens under the same label.
    state.mivell.review()._configuration = Mivell::ReviewState::Configuration{8, 3, 2, 3600, false, 0.25};
    const ItemList review = open(open(Mivell::stateBrowserItems(static_cast<const Mivell::AnyStateWithMivell&>(state)),
                                      "mivell"),
                                 "review");
    // Once set, the late-initialized field turns from a "NOT_SET" row into a sub-menu under an
    // unchanged title. The initializer is positional while the rows are sorted by name, so its
    // first value, 8, shows up last as `softTriggersFactor`. The interval given as 3600 reads
    // "3600.0" because it is a floating-point field.
    EXPECT_EQ(shown(open(review, "@LateInit configuration")),
              (std::vector<Row>{{"hardTriggersFactor", "3"},
                                {"reviewMaxRequestsPerVersion", "2"},
                                {"reviewMinTimeBetweenRequests", "3600.0"},
                                {"shouldSkipSurvey", "false"},
                                {"showNativePromptChance", "0.25"},
                                {"softTriggersFactor", "8"}}));
}

} // namespace
