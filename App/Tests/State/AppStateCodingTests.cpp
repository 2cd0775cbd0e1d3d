// The persisted form of the root state and its slices: golden defaults, round
// trips, older stored shapes and what a damaged stored state costs.
#include "App/Tests/State/StateTestSupport.hpp"
#include "Platform/Runtime/Log.hpp"
#include "VornicPersistence/Sources/PersistStore/RawBackup.hpp"

#include <gtest/gtest.h>

#include <mutex>
#include <set>

using namespace StateTests;
using Foundation::AnyJSON;

namespace {

// These golden texts are compared character for character with what `encoded` gives, so key order,
// spacing and number spelling are all part of the expectation. An unset optional leaves no key
// behind: a new user's onboarding has no `name`, `level` or `chosenCoach` here, while the filled
// state below does write them.
const std::string defaultOnboarding = R"({"coursePicked":false,"passed":false})";
const std::string defaultCourses = R"({"completedCourses":{},"startedCourses":{}})";
const std::string defaultProfile = R"({"zaveSessions":[]})";
const std::string defaultMessageState =
    R"({"classCompletedAfternoonCounter":0,"classCompletedEveningCounter":0,"classCompletedMorningCounter":0,)"
    R"("classCompletedNightCounter":0})";
// The table of scheduled notifications is keyed by dates, so even when empty it is written as a
// list, `[]`, and not as an object like `startedCourses`.
const std::string defaultReminders =
    R"({"reminderHours":18,"reminderMinutes":0,"reminderWeekDays":[7],"remindersEnabled":false,)"
    R"("scheduledNotificationsForNext30Days":[]})";
// Built from the slice texts above, which must stay defined before it: constants of one source
// file are initialized from top to bottom, and a slice moved below would still be empty when it is
// joined in. Whole-valued levels keep their fraction, so 1 is written as `1.0`.
const std::string defaultUserData = R"({"courses":)" + defaultCourses + R"(,"cumulativeMultiplier":1.0,)" +
                                    R"("inheritedUser":false,"lastClassFeedback":"great","messageState":)" +
                                    defaultMessageState + R"(,"onboarding":)" + defaultOnboarding +
                                    R"(,"profile":)" + defaultProfile + R"(,"reminderPreferences":)" +
                                    defaultReminders + R"(,"sessionCompleted":{},"userLevel":1.0})";

// Comparing sets makes a key too many fail just as a missing one does, whatever order the object
// holds them in.
std::set<std::string> keysOf(const AnyJSON::Object& object) {
    std::set<std::string> keys;
    for (const auto& [key, value] : object) keys.insert(key);
    return keys;
}

// Restores a raw state the way the persistence does at launch: a plain decode,
// then one over the initial state's encoding.
tl::expected<AppState, Foundation::Error> restore(const AnyJSON::Object& raw) {
    // Unlike `decoded`, which the tests use for the strict decode of a text, this takes the raw
    // object and lets missing members be completed from the initial state. Failure comes back as
    // the error in the result.
    return VornicPersistence::RawBackup::typedStateOf<AppState>(raw, true);
}

} // namespace

// A changed default, a renamed key or a new field in one of these slices shows up here as a text
// difference. The last check covers the slices again, nested under their keys in the user data.
TEST(AppStateCoding, EachSliceOfANewUserEncodesToItsGoldenDefaults) {
    EXPECT_EQ(encoded(Models::OnboardingData()), defaultOnboarding);
    EXPECT_EQ(encoded(Models::CourseData()), defaultCourses);
    EXPECT_EQ(encoded(Models::ProfileData()), defaultProfile);
    EXPECT_EQ(encoded(Models::MessageState()), defaultMessageState);
    EXPECT_EQ(encoded(Models::ReminderPreferences()), defaultReminders);
    // The earlier app's session counts keep their older key; no ambient sound is written.
    EXPECT_EQ(encoded(Models::UserData()), defaultUserData);
}

TEST(AppStateCoding, TheInitialStateEncodesToExactlyThePersistedKeys) {
    const auto raw = rawObject(encoded(AppState()));
    // `restorableClassState` is a persisted key too, but the initial state has no unfinished class
    // and an empty optional is left out. That makes five keys here and six for the filled state.
    EXPECT_EQ(keysOf(raw), (std::set<std::string>{"internalMigration", "migrationState", "mivell", "turnstilesState",
                                                  "userData"}));
    // The two migration members differ in form: `migrationState` is an object wrapping its raw
    // value, while `internalMigration` is a bare number.
    EXPECT_EQ(rawText(*raw.at("turnstilesState").objectValue()), "{}");
    EXPECT_EQ(rawText(*raw.at("migrationState").objectValue()), R"({"rawValue":0})");
    EXPECT_EQ(raw.at("internalMigration"), AnyJSON(0));
    EXPECT_EQ(rawText(*raw.at("userData").objectValue()), defaultUserData);

    // Each listed key text has to map back to a key. The two refusals after the loop show that a
    // field which is not persisted, `environment`, has no key and that the lookup is
    // case-sensitive.
    for (std::string_view key : AppState::codingKeyTexts) EXPECT_EQ(AppState::codingKeyFromString(key).has_value(), true);
    EXPECT_FALSE(AppState::codingKeyFromString("environment"));
    EXPECT_FALSE(AppState::codingKeyFromString("Mivell"));
}

TEST(AppStateCoding, AFilledStateRoundTripsAndKeepsItsForms) {
    // Encoding, decoding and encoding again must end in the same text. The slices are compared one
    // by one as values, and the final text comparison also covers what is persisted without a
    // check of its own, such as `mivell`.
    const AppState state = filledState();
    const std::string text = encoded(state);
    auto back = decoded<AppState>(text);
    ASSERT_TRUE(back) << back.error().description();
    EXPECT_EQ(back->userData, state.userData);
    EXPECT_EQ(back->restorableClassState, state.restorableClassState);
    EXPECT_EQ(back->turnstilesState, state.turnstilesState);
    EXPECT_EQ(back->migrationState, AppState::MigrationState::done);
    EXPECT_EQ(back->internalMigration, 1);
    EXPECT_EQ(encoded(*back), text);

    // The round trip alone would still pass if the encoder and the decoder changed together, so
    // the remaining checks pin the stored form itself, which states saved earlier already have.
    const auto raw = rawObject(text);
    const auto& user = *raw.at("userData").objectValue();
    EXPECT_EQ(rawText(*raw.at("turnstilesState").objectValue()), R"({"genericMessageShown":true,"laterFlag":false})");
    EXPECT_EQ(rawText(*raw.at("migrationState").objectValue()), R"({"rawValue":2})");
    // The field `oldAppSessionCompleted` is stored as `sessionCompleted`. Its own name must not
    // appear in the text, which the next check makes sure of.
    EXPECT_EQ(user.at("sessionCompleted"), AnyJSON(AnyJSON::Object{{"old-course", AnyJSON(4)}}));
    EXPECT_EQ(user.count("oldAppSessionCompleted"), 0u);
    EXPECT_EQ(user.at("lastClassFeedback"), AnyJSON("exhausting"));
    EXPECT_EQ(user.at("selectedAmbientSoundId"), AnyJSON("rain"));
    const auto& onboarding = *user.at("onboarding").objectValue();
    // Enumerations are not all stored alike: the coach and the level are numbers, whereas the
    // class duration is the text "60" and the feedback above is a text as well.
    EXPECT_EQ(onboarding.at("chosenCoach"), AnyJSON(2));
    EXPECT_EQ(onboarding.at("level"), AnyJSON(1));
    EXPECT_EQ(onboarding.at("classDuration"), AnyJSON("60"));
    const auto& courses = *user.at("courses").objectValue();
    // A table keyed by identifiers is a plain object, and its entry repeats the identifier as
    // `focusId`. The table keyed by dates further down takes the list form instead.
    EXPECT_EQ(keysOf(*courses.at("startedCourses").objectValue()), std::set<std::string>{"calm"});
    EXPECT_EQ(courses.at("startedCourses").objectValue()->at("calm").objectValue()->at("focusId"), AnyJSON("calm"));
    // A table keyed by dates is a flat list alternating date and identifier.
    EXPECT_EQ(rawText(*user.at("reminderPreferences").objectValue()),
              R"({"reminderHours":7,"reminderMinutes":45,"reminderWeekDays":[2,4,6],"remindersEnabled":true,)"
              R"("scheduledNotificationsForNext30Days":[800100000.0,"n1",800272800.0,"n2"]})");
    EXPECT_EQ(rawText(*raw.at("restorableClassState").objectValue()).find(R"("classType":"daily")") != std::string::npos,
              true);
}

TEST(AppStateCoding, AnOlderStoredShapeIsCompletedAtEveryDepth) {
    // Starts from a filled state so that a completed member can be told from a stored one. The
    // edits remove, at the root, in a slice and inside nested slices, members that an older state
    // might lack; `std::nullopt` as the value takes the member out.
    auto raw = rawObject(encoded(filledState()));
    edit(raw, {"internalMigration"}, std::nullopt);
    edit(raw, {"userData", "reminderPreferences"}, std::nullopt);
    edit(raw, {"userData", "onboarding", "coursePicked"}, std::nullopt);
    edit(raw, {"userData", "messageState", "classCompletedMorningCounter"}, std::nullopt);
    edit(raw, {"userData", "sessionCompleted"}, std::nullopt);
    // A plain decode refuses it.
    EXPECT_FALSE(decoded<AppState>(rawText(raw)));

    auto state = restore(raw);
    ASSERT_TRUE(state) << state.error().localizedDescription();
    // The filled state stores 1 here, so 0 can only come from the initial state.
    EXPECT_EQ(state->internalMigration, 0);
    EXPECT_EQ(state->userData.reminderPreferences, Models::ReminderPreferences());
    EXPECT_FALSE(state->userData.onboarding.coursePicked);
    EXPECT_EQ(state->userData.messageState.classCompletedMorningCounter, Models::MessageState::MessageCounter::first);
    // The neighbouring counter keeps its stored `third` while the removed one falls back to
    // `first`. Completion therefore works member by member; replacing the whole slice with its
    // defaults would lose this value.
    EXPECT_EQ(state->userData.messageState.classCompletedNightCounter, Models::MessageState::MessageCounter::third);
    EXPECT_TRUE(state->userData.oldAppSessionCompleted.empty());
    // Everything that was stored stays.
    EXPECT_EQ(state->userData.onboarding.name, "Zephyrine");
    // Both sides are dereferenced so that the course data is compared by content.
    EXPECT_EQ(*state->userData.courses, *filledState().userData.courses);
    EXPECT_EQ(state->restorableClassState, filledState().restorableClassState);
}

TEST(AppStateCoding, TransientSlicesStartAfreshOnRestore) {
    // The transient fields are given values that differ from their defaults, since a field left at
    // its default would pass the checks below even if it had been stored and restored.
    AppState state = filledState();
    state.environment.reachability = AppState::ReachabilityStatus::reachableCellular;
    state.environment.keyboardState = AppState::KeyboardState::visible({0, 500, 390, 300});
    state.environment.shouldShowLiveViewDebugInformation = true;
    state.environment.is24HourFormat = false;
    state.uiState.live.videoIsPlaying = true;
    state.uiState.live.voiceOverEnabled = false;
    state.uiState.classFeedback.selectedEmoji = UIState::ClassFeedbackState::Emoji::second;
    state.uiState.classDetail.currentClassType = UIState::ClassDetailState::ClassType::course();
    state.uiState.poses.searchQuery = "warrior";
    state.localFileState.paths["https://content.example/rain.mp3"] = "/tmp/rain.mp3";
    state.consentState.isConsentLoading = true;

    const auto raw = rawObject(encoded(state));
    // None of the slices changed above appears among the keys. The sixth key next to those of the
    // initial state is the unfinished class that the filled state carries.
    EXPECT_EQ(keysOf(raw), (std::set<std::string>{"internalMigration", "migrationState", "mivell",
                                                  "restorableClassState", "turnstilesState", "userData"}));
    auto back = restore(raw);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->environment.reachability, AppState::ReachabilityStatus::unknown);
    EXPECT_EQ(back->environment.keyboardState, AppState::KeyboardState::hidden());
    EXPECT_FALSE(back->environment.shouldShowLiveViewDebugInformation);
    EXPECT_TRUE(back->environment.is24HourFormat);
    EXPECT_FALSE(back->uiState.live.videoIsPlaying);
    EXPECT_TRUE(back->uiState.live.voiceOverEnabled);
    EXPECT_TRUE(back->uiState.live.shouldShowIntroVideo);
    EXPECT_FALSE(back->uiState.classFeedback.selectedEmoji);
    EXPECT_FALSE(back->uiState.classDetail.currentClassType);
    EXPECT_FALSE(back->uiState.poses.searchQuery);
    EXPECT_TRUE(back->localFileState.paths.empty());
    EXPECT_FALSE(back->consentState.isConsentLoading);
    // The persisted part has to come through the same restore untouched; otherwise a restore that
    // simply returned the initial state would satisfy the checks above.
    EXPECT_EQ(back->userData, state.userData);
}

// Each row damages one member of a filled stored state and says whether the
// state is still restored, and then whether the unfinished class survives.
TEST(AppStateCoding, ADamagedStoredStateLosesOnlyWhatCannotBeRead) {
    struct Case {
        const char* what;
        std::initializer_list<std::string_view> path;
        // `std::nullopt` removes the member at `path`, while `AnyJSON(nullptr)` leaves it in place
        // holding a JSON null. The table has a row for each, because a missing and a null
        // unfinished class are different inputs with the same outcome.
        std::optional<AnyJSON> value;
        bool restored;
        // Looked at only when `restored` is true; in the other rows it is just a placeholder.
        bool keepsUnfinishedClass;
    };
    // The rows fall into three groups. Damage within the unfinished class costs only that class. A
    // missing member with a default, or an unreadable `review` sub-slice, costs nothing else. A
    // value that is present but invalid in the app's other slices fails the whole restore, because
    // completion fills gaps and does not replace bad values. The last row lacks a member, yet it
    // fails too: the initial state has no started course "calm" to take a `progress` from.
    const std::initializer_list<Case> cases{
        {"unfinished class without its time", {"restorableClassState", "currentTimeInSequence"}, std::nullopt, true, false},
        {"unfinished class of an unknown type", {"restorableClassState", "classType"}, AnyJSON("weekly"), true, false},
        {"unfinished class that is not an object", {"restorableClassState"}, AnyJSON(3), true, false},
        {"unfinished class with a broken class", {"restorableClassState", "unfinishedClass", "duration"}, AnyJSON("45"), true, false},
        {"no unfinished class", {"restorableClassState"}, std::nullopt, true, false},
        {"null unfinished class", {"restorableClassState"}, AnyJSON(nullptr), true, false},
        {"no internal migration number", {"internalMigration"}, std::nullopt, true, true},
        {"migration state without a raw value", {"migrationState", "rawValue"}, std::nullopt, true, true},
        {"missing reminder table", {"userData", "reminderPreferences", "scheduledNotificationsForNext30Days"}, std::nullopt, true, true},
        {"unreadable framework sub-slice", {"mivell", "review"}, AnyJSON(5), true, true},
        {"migration state out of range", {"migrationState", "rawValue"}, AnyJSON(7), false, false},
        {"unknown gender", {"userData", "onboarding", "gender"}, AnyJSON("other"), false, false},
        {"experience level 3", {"userData", "onboarding", "level"}, AnyJSON(3), false, false},
        {"coach 3", {"userData", "onboarding", "chosenCoach"}, AnyJSON(3), false, false},
        {"level of the wrong type", {"userData", "userLevel"}, AnyJSON("high"), false, false},
        {"turnstiles as a list", {"turnstilesState"}, AnyJSON(AnyJSON::Array{}), false, false},
        {"unknown feedback text", {"userData", "lastClassFeedback"}, AnyJSON("meh"), false, false},
        {"started course without progress", {"userData", "courses", "startedCourses", "calm", "progress"}, std::nullopt, false, false},
    };
    std::vector<std::string> logged;
    std::mutex mutex;
    Runtime::Log::setSink([&](const Runtime::Log::Entry& entry) {
        std::lock_guard lock(mutex);
        logged.push_back(entry.message);
    });
    const AppState filled = filledState();
    for (const auto& c : cases) {
        // Each row damages a fresh encoding, so the damage of one row never carries over into the
        // next.
        auto raw = rawObject(encoded(filled));
        edit(raw, c.path, c.value);
        auto state = restore(raw);
        ASSERT_EQ(state.has_value(), c.restored) << c.what;
        if (!state) continue;
        EXPECT_EQ(state->restorableClassState.has_value(), c.keepsUnfinishedClass) << c.what;
        // These three checks run for every restored row and show that the damage did not spread.
        // The level 2.375 differs from the default 1.0 and is exact in binary, so comparing with
        // `==` is sound.
        EXPECT_EQ(state->userData.onboarding.name, "Zephyrine") << c.what;
        EXPECT_EQ(*state->userData.profile, *filled.userData.profile) << c.what;
        EXPECT_EQ(state->userData.userLevel, 2.375) << c.what;
    }
    Runtime::Log::resetSink();
    bool droppedLogged = false;
    // The messages of all rows are searched together, so this proves that dropping the class is
    // logged at least once, not that each dropping row logs it.
    for (const auto& line : logged) droppedLogged |= line.find("The unfinished class could not be read") != std::string::npos;
    EXPECT_TRUE(droppedLogged);
}

TEST(AppStateCoding, MigrationStateErrorsSayWhatIsWrong) {
    auto raw = rawObject(encoded(AppState()));
    // Both errors are taken from the plain decode. With `restore` the second case would not fail
    // at all, since a missing raw value is completed from the initial state, as the table above
    // shows.
    edit(raw, {"migrationState", "rawValue"}, AnyJSON(7));
    auto invalid = decoded<AppState>(rawText(raw));
    ASSERT_FALSE(invalid);
    EXPECT_NE(invalid.error().description().find("invalid raw value"), std::string::npos);
    // Works on the same raw state and takes out the 7 written before, leaving `migrationState` as
    // an empty object.
    edit(raw, {"migrationState", "rawValue"}, std::nullopt);
    auto missing = decoded<AppState>(rawText(raw));
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().description().find("raw value not found"), std::string::npos);
}
