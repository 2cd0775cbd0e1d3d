/*
 * Runs the migration that copies a legacy review record into the framework's own entry of a raw
 * JSON state, and checks how failures are reported. The helpers turn a stored text into a raw
 * state, let the migration change it in place and gather the reports. Tests then compare the whole
 * resulting state with a default slice in which chosen members are replaced. The last test follows
 * one error through the side effect that logs and tracks it, using a recording tracker reached
 * through the store's dependencies.
 */
#include "Mivell/Sources/Components/Migration/IntoMivell.hpp"
#include "Mivell/Sources/Components/Migration/LogMigrationError.hpp"
#include "Mivell/Tests/Framework/FrameworkTestState.hpp"
#include "Mivell/Tests/Framework/RecordingTavlo.hpp"
#include "Platform/Foundation/Coding/JSONEncoder.hpp"
#include "Platform/Foundation/Coding/JSONSerialization.hpp"
#include "Platform/Runtime/Log.hpp"
#include "Tools/TestSupport/TestSupport.hpp"

using namespace FrameworkTests;
using Foundation::AnyJSON;
using Mivell::Migration::Error;
using IntoMivell = Mivell::Migration::IntoMivell<TestSettings, TestContainer>;

namespace {

// Text that does not parse, or parses to something other than an object, records a test failure
// and yields an empty object. EXPECT is used because googletest's ASSERT macros need a function
// returning void.
AnyJSON::Object object(std::string_view text) {
    auto parsed = Foundation::JSONSerialization::jsonObject(text);
    EXPECT_TRUE(parsed && parsed->objectValue()) << text;
    return parsed && parsed->objectValue() ? *parsed->objectValue() : AnyJSON::Object();
}

// The stored form of a default framework slice, with some members replaced.
AnyJSON::Object defaultSlice(const AnyJSON::Object& replacements = {}) {
    // The base is encoded from a default state instead of being written out, so it follows changes
    // to the slice. A replacement swaps a whole top-level member without merging: passing "review"
    // discards the default review entirely.
    AnyJSON::Object slice = object(*Foundation::JSONEncoder().encodeToString(TestMivellState()));
    for (const auto& [key, value] : replacements) slice.insert_or_assign(key, value);
    return slice;
}

// Holds the raw state as the handler left it, with the errors in the order they were reported.
struct MigrationRun {
    VornicPersistence::RawState raw;
    std::vector<Error> reports;
};

// The report callback refers to the local run, so the migration has to stay local as well and must
// finish before run is returned.
MigrationRun migrate(std::string_view stored) {
    MigrationRun run{object(stored), {}};
    auto migration = IntoMivell::make({"mivell", "reviewState", [&](const Error& error) { run.reports.push_back(error); }});
    EXPECT_EQ(migration.id, "migration_into_mivell");
    migration.handler(run.raw);
    return run;
}

// Other tests derive broken variants by searching this text for "like" with its quotes and for
// 3,"hard, so both pieces must stay findable. The "secret" in lastAppVersion is a marker that the
// report test searches for.
constexpr const char* fullLegacyRecord = R"({"lastReviewedVersion":"1.0","lastAppVersion":"secret-2.3",
    "userPreference":"like","lastRequestTimestamp":700000000,"feedbackSelectedReasons":{"2":true,"5":false},
    "softTriggerCount":3,"hardTriggerCount":1,"forceFlow":true,"requestsCurrentVersionCount":2})";

// The full record after migration. lastRequestTimestamp becomes lastRequestDate with the same
// number, forceFlow becomes shouldBypassTriggerCount, requestsCurrentVersionCount becomes
// requestsCountInCurrentVersion, and the selected reasons are dropped. _configuration is written
// as an explicit null.
const char* migratedReview = R"({"lastReviewedVersion":"1.0","lastAppVersion":"secret-2.3","userPreference":"like",
    "lastRequestDate":700000000.0,"softTriggerCount":3,"hardTriggerCount":1,"shouldBypassTriggerCount":true,
    "requestsCountInCurrentVersion":2,"_configuration":null})";

// The record is spliced in verbatim, so it may be any JSON value: an object, null, or a text that
// brings its own quotes. userData is an unrelated neighbour that the migration has to leave alone.
std::string withLegacy(std::string_view record) { return std::string(R"({"userData":{"level":2},"reviewState":)") + std::string(record) + "}"; }

// Works from the stored text because the migrated state has already gained its "mivell" entry,
// while a report describes the state before that.
std::map<std::string, std::size_t> shapeOf(std::string_view stored) { return Mivell::Migration::rawStateShape(object(stored)); }

} // namespace

// One table covers absent, valid, undecodable and non-object legacy records. In each case that has
// a record, it stays under "reviewState" whether or not it could be migrated.
TEST(MigrationIntoMivell, Fixtures) {
    // Swaps the six characters of "like", quotes included, for a value that userPreference does
    // not accept.
    const std::string noPreference = std::string(fullLegacyRecord).replace(std::string(fullLegacyRecord).find("\"like\""), 6, "\"love\"");
    // Replaces the single digit 3 of softTriggerCount with null; a null count makes the record
    // undecodable.
    const std::string nullCount = std::string(fullLegacyRecord).replace(std::string(fullLegacyRecord).find("3,\"hard"), 1, "null");
    // Here the nulls stand in values that may be absent. The record still decodes, and those
    // members are left out of the migrated review instead of being written as null.
    const std::string nullVersions = R"({"lastReviewedVersion":null,"lastAppVersion":null,"userPreference":"dislike",
        "lastRequestTimestamp":null,"feedbackSelectedReasons":{},"softTriggerCount":0,"hardTriggerCount":0,
        "forceFlow":false,"requestsCurrentVersionCount":0})";
    // Has no feedbackSelectedReasons at all, where the record above has an empty object. The
    // reasons never reach the new review, yet this record is expected to fail decoding.
    const std::string withoutReasons = R"({"userPreference":"like","softTriggerCount":1,"hardTriggerCount":1,
        "forceFlow":false,"requestsCurrentVersionCount":1})";
    const std::string decodeFailure = "Cannot decode data into ReviewState";
    // expected is the complete top-level state, so a stray or lost key fails the case too. Empty
    // messages mean that no report may arrive at all.
    struct Case {
        const char* name;
        std::string stored;
        AnyJSON::Object expected;
        std::vector<std::string> messages;
    };
    const AnyJSON::Object userData = object(R"({"level":2})");
    // A record that is null or a text counts as no record: the slice gets its defaults and nothing
    // is reported. Only a record that is an object but cannot be decoded produces a report, and
    // the slice then gets its default review.
    for (const Case& c : std::vector<Case>{
             {"nothing stored", "{}", {{"mivell", defaultSlice()}}, {}},
             {"no legacy record", R"({"userData":{"level":2}})", {{"userData", userData}, {"mivell", defaultSlice()}}, {}},
             {"full legacy record", withLegacy(fullLegacyRecord),
              {{"userData", userData}, {"reviewState", object(fullLegacyRecord)}, {"mivell", defaultSlice({{"review", object(migratedReview)}})}},
              {}},
             {"bad preference", withLegacy(noPreference),
              {{"userData", userData}, {"reviewState", object(noPreference)}, {"mivell", defaultSlice()}}, {decodeFailure}},
             {"null required count", withLegacy(nullCount),
              {{"userData", userData}, {"reviewState", object(nullCount)}, {"mivell", defaultSlice()}}, {decodeFailure}},
             {"null optional values", withLegacy(nullVersions),
              {{"userData", userData}, {"reviewState", object(nullVersions)},
               {"mivell", defaultSlice({{"review", object(R"({"userPreference":"dislike","softTriggerCount":0,"hardTriggerCount":0,
                   "shouldBypassTriggerCount":false,"requestsCountInCurrentVersion":0,"_configuration":null})")}})}},
              {}},
             {"legacy record null", withLegacy("null"), {{"userData", userData}, {"reviewState", AnyJSON()}, {"mivell", defaultSlice()}}, {}},
             {"legacy record a text", withLegacy("\"old\""), {{"userData", userData}, {"reviewState", "old"}, {"mivell", defaultSlice()}}, {}},
             {"no feedback reasons", withLegacy(withoutReasons),
              {{"userData", userData}, {"reviewState", object(withoutReasons)}, {"mivell", defaultSlice()}}, {decodeFailure}},
         }) {
        // Each case makes a new migration, so messages from an earlier case cannot turn up in this
        // one.
        const MigrationRun run = migrate(c.stored);
        EXPECT_EQ(AnyJSON(run.raw), AnyJSON(c.expected)) << c.name << ": " << *Foundation::JSONSerialization::string(AnyJSON(run.raw));
        if (c.messages.empty()) {
            EXPECT_TRUE(run.reports.empty()) << c.name;
        } else {
            // Must be an ASSERT since the next line reads the first report. A wrong count
            // therefore ends the test and skips the remaining cases.
            ASSERT_EQ(run.reports.size(), 1u) << c.name;
            EXPECT_EQ(run.reports[0], (Error{c.messages, shapeOf(c.stored)})) << c.name;
        }
    }
}

// Fault mended: a framework entry that already holds an object used to be
// replaced; now what it holds stays and only the missing sub-slices are added.
TEST(MigrationIntoMivell, AnExistingFrameworkEntryIsKept) {
    // Neither existing value has the shape of a real sub-slice: review holds an unknown member and
    // marketing is a text. Both are expected back untouched, so the migration must not validate or
    // decode what is already there.
    const std::string stored = std::string(R"({"mivell":{"review":{"kept":true},"marketing":"mine"},"reviewState":)") +
                               fullLegacyRecord + "}";
    const MigrationRun run = migrate(stored);
    // The existing review wins over the valid legacy record; the sub-slices absent from the entry
    // come from the defaults.
    EXPECT_EQ(AnyJSON(run.raw.at("mivell")),
              AnyJSON(defaultSlice({{"review", object(R"({"kept":true})")}, {"marketing", "mine"}})));
    EXPECT_TRUE(run.reports.empty());

    // An entry without a review record takes the earlier one.
    const MigrationRun filled = migrate(std::string(R"({"mivell":{"marketing":"mine"},"reviewState":)") + fullLegacyRecord + "}");
    EXPECT_EQ(AnyJSON(filled.raw.at("mivell")),
              AnyJSON(defaultSlice({{"review", object(migratedReview)}, {"marketing", "mine"}})));

    // An entry that is no object is replaced.
    const MigrationRun replaced = migrate(R"({"mivell":"garbage"})");
    // With no legacy record stored, the replacement is the plain default slice.
    EXPECT_EQ(AnyJSON(replaced.raw.at("mivell")), AnyJSON(defaultSlice()));
}

// Fault mended: the report used to carry the stored state itself; it now
// carries the messages and each top-level key with the size of its value.
TEST(MigrationIntoMivell, TheReportCarriesNoStoredValues) {
    // The preference is made invalid so that a report is produced while the record still contains
    // the "secret" marker.
    const std::string stored = withLegacy(std::string(fullLegacyRecord).replace(std::string(fullLegacyRecord).find("\"like\""), 6, "\"love\""));
    const MigrationRun run = migrate(stored);
    ASSERT_EQ(run.reports.size(), 1u);
    const Error& error = run.reports[0];
    // Sizes are those of the serialized values: {"level":2} has 11 characters. The record's size
    // is measured after parsing and writing it again, because the fixture's line breaks and
    // indentation would otherwise be counted.
    EXPECT_EQ(error.initialState, (std::map<std::string, std::size_t>{
                                      {"reviewState", Foundation::JSONSerialization::string(object(stored).at("reviewState"))->size()},
                                      {"userData", std::string(R"({"level":2})").size()}}));

    // The log text is built from the messages alone, so an empty shape is enough here.
    EXPECT_EQ(Mivell::Migration::LogMigrationError::logText({{"first", "second"}, {}}),
              "migration failed with messages:\n- first\n- second");
    const auto data = Mivell::Migration::LogMigrationError::trackingData(error);
    EXPECT_EQ(data.at("messages"), Tavlo::TavloValue(std::vector<Tavlo::TavloValue>{"Cannot decode data into ReviewState"}));
    // startingState is tracked as one text containing JSON, not as a nested value, and is parsed
    // again below to compare it without depending on its formatting.
    const auto startingState = data.at("startingState").toJSONValue();
    ASSERT_TRUE(startingState.stringValue());
    EXPECT_EQ(object(*startingState.stringValue()), (AnyJSON::Object{{"reviewState", AnyJSON(long(error.initialState.at("reviewState")))},
                                                                      {"userData", AnyJSON(11)}}));
    // The marker was in the stored record, so finding it here would mean that a stored value had
    // reached the tracking data.
    EXPECT_EQ(startingState.stringValue()->find("secret"), std::string::npos);
}

// The migration object keeps its messages between runs. Two failing runs give two reports, and the
// second carries the first run's message along with its own.
TEST(MigrationIntoMivell, MessagesAccumulateOverRunsOfOneObject) {
    std::vector<Error> reports;
    // The trailing underscore matters: a variable called object would hide the helper function
    // that the next lines call.
    auto object_ = std::make_shared<IntoMivell>(
        Mivell::Migration::IntoMivellConfiguration{"mivell", "reviewState", [&](const Error& e) { reports.push_back(e); }});
    auto bad = object(withLegacy(R"({"userPreference":"love"})"));
    object_->migrate(bad);
    auto again = object(withLegacy(R"({"userPreference":"love"})"));
    object_->migrate(again);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[1].messages, (std::vector<std::string>{"Cannot decode data into ReviewState", "Cannot decode data into ReviewState"}));
}

namespace {

// Hands out a recorder as its tracker, so a test can read the events that a side effect sent.
struct Manager final : Mivell::InternalMivellManager {
    std::shared_ptr<RecordingTavlo> recorder = std::make_shared<RecordingTavlo>();
    std::shared_ptr<Tavlo::TavloManager> tavlo() const override { return recorder; }
};

// Serves as the store's dependency container and also provides the manager, which is how the side
// effect under test arrives at the recorder.
struct ProvidingDependencies : Vornic::SideEffectDependencyContainer, Mivell::MivellManagerProvider {
    std::shared_ptr<Manager> manager = std::make_shared<Manager>();
    std::shared_ptr<Mivell::MivellManager> mivellManager() const override { return manager; }
};

} // namespace

TEST(LogMigrationError, LogsWithDashesAndTracksWithout) {
    std::shared_ptr<ProvidingDependencies> dependencies;
    // The store builds its dependencies through this callback, which also keeps a pointer to them
    // outside so that the recorder can be read afterwards.
    Vornic::Store<TestAppState, ProvidingDependencies> store(
        {}, [] { return TestAppState(); }, [&](Vornic::DispatchFunction, auto) {
            dependencies = std::make_shared<ProvidingDependencies>();
            return dependencies;
        });
    std::vector<Runtime::Log::Entry> lines;
    // The sink refers to the local lines vector. It is reset right after the side effect and
    // before the first ASSERT, since an early return would otherwise leave a sink pointing at a
    // destroyed vector.
    Runtime::Log::setSink([&](const Runtime::Log::Entry& entry) { lines.push_back(entry); });
    const Error error{{"Invalid starting JSON", "JSONObject is not a dictionary"}, {{"reviewState", 120}}};
    auto outcome = Mivell::Migration::LogMigrationError(error).anySideEffect(store.context());
    Runtime::Log::resetSink();

    ASSERT_TRUE(outcome);
    // Both messages belong to a single log entry, one dashed line each.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].category, "migration");
    EXPECT_EQ(lines[0].message, "migration failed with messages:\n- Invalid starting JSON\n- JSONObject is not a dictionary");
    const auto& events = dependencies->manager->recorder->customEvents;
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].first, "MivellMigrationFailed");
    EXPECT_EQ(events[0].second, Mivell::Migration::LogMigrationError::trackingData(error));
    // Tracking receives the messages as a plain list, without the heading and dashes of the log
    // text.
    EXPECT_EQ(events[0].second.at("messages"),
              Tavlo::TavloValue(std::vector<Tavlo::TavloValue>{"Invalid starting JSON", "JSONObject is not a dictionary"}));
    EXPECT_EQ(events[0].second.at("startingState"), Tavlo::TavloValue(R"({"reviewState":120})"));
}
