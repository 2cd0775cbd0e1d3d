/*
 * Checks the way from JSON text to typed resources. Text is parsed into a ContentDocument, read
 * against a list of registered record types, and then looked up by type as tables, sorted lists or
 * errors. Other tests take the steps on their own: kind names, the envelope around one record, day
 * dates, the split by dates, error values and metadata coding. Time zone, locale and log sink
 * belong to the whole process, so a test that changes one has to put it back.
 */
#include "Mivell/Sources/Common/Utilities/DayDate.hpp"
#include "Mivell/Sources/Common/Models/RemoteContents/RemoteContentReading.hpp"
#include "Platform/Foundation/Coding/JSONDecoder.hpp"
#include "Platform/Foundation/Coding/JSONEncoder.hpp"
#include "Mivell/Tests/RemoteContents/RemoteContentsTestRecord.hpp"
#include "Platform/Runtime/Log.hpp"
#include "Tools/TestSupport/TestSupport.hpp"
#include "Tools/TestSupport/Coding.hpp"

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <ctime>

using namespace Mivell;
using Mivell::Models::RemoteContents::ExpirationType;
using Mivell::Models::RemoteContents::ID;
using Json = nlohmann::json;

namespace {

// Runs a block with the device's time zone set to `zone`.
class TimeZoneScope {
public:
    explicit TimeZoneScope(const char* zone) {
        // The old value is copied into a string because a later setenv may invalidate the pointer
        // getenv returned. An unset variable stays nullopt.
        if (const char* old = std::getenv("TZ")) previous_ = old;
        setenv("TZ", zone, 1);
        // The C library keeps its own zone state. Without tzset, conversions such as localtime_r
        // may go on using the former zone.
        tzset();
    }
    ~TimeZoneScope() {
        // A variable that was not set before is removed again, not left with some value, so later
        // tests see the environment they would have had without this scope.
        if (previous_) setenv("TZ", previous_->c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }

private:
    std::optional<std::string> previous_;
};

// Dumps the value and parses it again, so that readings start from text. A Json object holds one
// value per key, so a test that needs a repeated key has to call parse with its own text.
ContentDocument document(const Json& content) {
    auto parsed = ContentDocument::parse(content.dump());
    EXPECT_TRUE(parsed.has_value());
    return std::move(*parsed);
}

using TestSupport::decode;
using TestSupport::encode;

// The language is fixed to "en", and the record reads the same key, so the Notes expected from
// these elements carry "en" as well.
Json note(const std::string& id, const std::string& text) {
    return {{"_identifier", id}, {"_language", "en"}, {"text", text}};
}

// The empty-document case below lacks both kinds and expects the error to name "note", the first
// entry here. Changing this order may change which kind is reported.
const std::vector<RegisteredResource> noteAndGoal = {RegisteredResource::of<Note>(), RegisteredResource::of<DailyGoal>()};

} // namespace

TEST(ResourceTypeName, DefaultRuleAndOwnNames) {
    struct Case { const char* typeName; const char* expected; };
    // The rows describe one rule: the leading run of capitals is lowered, except for its last
    // letter when a small letter follows, since that letter begins the next word. URLResource
    // starts with the run URLR, so URL is lowered and R stays. POI is a run to its end and is
    // lowered whole, and the single capital of Focus is lowered too.
    for (auto [name, expected] : std::initializer_list<Case>{{"Focus", "focus"}, {"POI", "poi"}, {"DailyGoal", "dailyGoal"},
                                                             {"URLResource", "urlResource"}, {"myType", "myType"},
                                                             {"A", "a"}, {"ABc", "aBc"}})
        EXPECT_EQ(defaultResourceType(name), expected) << name;
    EXPECT_EQ(resourceType<Note>(), "note");
    // The name the type declares wins over the default rule, which would give "dailyGoal".
    EXPECT_EQ(resourceType<DailyGoal>(), "daily_goal");
}

TEST(ResourceEnvelope, DecodesKeysBesideTheRecord) {
    // A null release date and an absent expire date must both read as no date, and the unknown key
    // "extra" must not make the decoding fail.
    auto both = decode<Resource<Note>>(R"({"_identifier":"n1","_language":"de","_release_date":null,"text":"Hallo","extra":[1,2]})");
    ASSERT_TRUE(both) << both.error().description();
    EXPECT_EQ(both->id, ID("n1"));
    EXPECT_EQ(both->language, "de");
    EXPECT_FALSE(both->releaseDate);
    EXPECT_FALSE(both->expireDate);
    // The record reads the same object, so its own "_language" read agrees.
    EXPECT_EQ(both->appDefined, (Note{"Hallo", "de"}));
}

TEST(ResourceEnvelope, FailuresNameTheKey) {
    // Only a fragment of the description is compared, so a row fixes what the message has to name,
    // not its full wording. 2023-02-30 has the right shape but is no calendar day, and 20230203 is
    // a number where a string is needed; both must fail instead of being read as some date.
    struct Case { const char* json; const char* inDescription; };
    for (auto [json, text] : std::initializer_list<Case>{
             {R"({"_language":"en","text":"x"})", "\"_identifier\""},
             {R"({"_identifier":"a","text":"x"})", "\"_language\""},
             {R"({"_identifier":7,"_language":"en","text":"x"})", "_identifier"},
             {R"({"_identifier":"a","_language":"en","_release_date":"02/03/2023","text":"x"})",
              "Date should be in `yyyy-MM-dd` format: 02/03/2023"},
             {R"({"_identifier":"a","_language":"en","_expire_date":"","text":"x"})",
              "Date should be in `yyyy-MM-dd` format: "},
             {R"({"_identifier":"a","_language":"en","_expire_date":"2023-02-30","text":"x"})", "2023-02-30"},
             {R"({"_identifier":"a","_language":"en","_release_date":20230203,"text":"x"})", "_release_date"},
             {R"({"_identifier":"a","_language":"en","text":null})", "text"},
             {R"([1,2])", "Expected to decode Dictionary"},
         }) {
        auto result = decode<Resource<Note>>(json);
        ASSERT_FALSE(result) << json;
        EXPECT_NE(result.error().description().find(text), std::string::npos)
            << json << " -> " << result.error().description();
    }
}

TEST(ResourceEnvelope, DayDatesAreTheStartOfTheDayOnTheDeviceClock) {
    struct Case { const char* zone; const char* day; double secondsSince1970; };
    // 1780272000 is midnight UTC on 2026-06-01. New York is four hours behind UTC in June, so its
    // day starts 4 * 3600 seconds later; Tokyo is nine hours ahead, so its day starts 9 * 3600
    // seconds earlier.
    for (auto [zone, day, seconds] : std::initializer_list<Case>{
             {"UTC", "2026-06-01", 1780272000},
             {"America/New_York", "2026-06-01", 1780272000 + 4 * 3600},
             {"Asia/Tokyo", "2026-06-01", 1780272000 - 9 * 3600},
             {"UTC", "2024-02-29", 1709164800},
         }) {
        // The scope has to cover both calls below, because reading a day and writing it back must
        // use the same zone. It ends with each row, so no zone leaks into the next.
        TimeZoneScope scope(zone);
        auto date = dayDate(day);
        ASSERT_TRUE(date) << zone << " " << day;
        EXPECT_DOUBLE_EQ(date->timeIntervalSince1970(), seconds) << zone << " " << day;
        EXPECT_EQ(dayDateText(*date), day);
    }
}

TEST(ResourceEnvelope, DayDatesIgnoreTheDeviceLocale) {
    // A locale with another calendar or digits must not change how days read.
    const char* previous = std::getenv("LC_ALL");
    // Copied before setenv runs, which may invalidate the text behind previous. Afterwards that
    // pointer only serves to tell whether the variable had been set.
    const std::string saved = previous ? previous : "";
    setenv("LC_ALL", "th_TH.UTF-8", 1);
    std::setlocale(LC_ALL, "");
    TimeZoneScope scope("UTC");
    auto date = dayDate("2026-06-01");
    // The environment and the locale are restored before the first ASSERT, because a failing
    // ASSERT leaves the test at once and would skip this.
    if (previous) setenv("LC_ALL", saved.c_str(), 1); else unsetenv("LC_ALL");
    std::setlocale(LC_ALL, "C");
    ASSERT_TRUE(date);
    EXPECT_DOUBLE_EQ(date->timeIntervalSince1970(), 1780272000);
    // A day needs four, two and two ASCII digits and must exist: 2026-06-31 has the right shape,
    // but June has 30 days. A time after the day and digits of another script are refused as well.
    for (const char* bad : {"2026-6-1", "26-06-01", "2026-13-01", "2026-00-10", "2026-06-31", "2026-06-01T00:00", "२०२६-०६-०१"})
        EXPECT_FALSE(dayDate(bad)) << bad;
}

TEST(ResourceEnvelope, EncodingWritesDatesAsReferenceSecondsOrNull) {
    TimeZoneScope scope("UTC");
    Resource<Note> resource{"n1", "en", Foundation::Date::timeIntervalSinceReferenceDate(86400), std::nullopt, {"Hi", "en"}};
    const Json written = Json::parse(encode(resource));
    // Encoding does not mirror decoding: a date is read from yyyy-MM-dd text but written as a
    // number of seconds, and an absent date is written as null. "_language" comes from the
    // envelope, since the record does not write it.
    EXPECT_EQ(written, Json::parse(R"({"_identifier":"n1","_language":"en","_release_date":86400.0,"_expire_date":null,"text":"Hi"})"));
}

TEST(ResourceEnvelope, EqualityComparesEveryField) {
    const Resource<Note> base{"n1", "en", std::nullopt, std::nullopt, {"Hi", "en"}};
    // Each call changes a fresh copy of base, so a comparison differs in one field at most. The
    // change that does nothing shows that copying alone keeps the values equal.
    auto with = [&](auto change) { auto copy = base; change(copy); return copy; };
    EXPECT_EQ(base, with([](auto&) {}));
    EXPECT_NE(base, with([](auto& r) { r.id = "n2"; }));
    EXPECT_NE(base, with([](auto& r) { r.language = "de"; }));
    EXPECT_NE(base, with([](auto& r) { r.releaseDate = Foundation::Date::distantPast(); }));
    EXPECT_NE(base, with([](auto& r) { r.expireDate = Foundation::Date::distantFuture(); }));
    EXPECT_NE(base, with([](auto& r) { r.appDefined.text = "Ho"; }));
}

TEST(ResourceContainerLists, SplitByDatesStrictlyAtTheReferenceInstant) {
    const double x = 1000;
    // The three flags are independent. A resource is available when release < x < expire, expired
    // when expire < x, and future when release > x, and a missing date sets no limit. With x =
    // 1000, a release at 1000 meets none of them, while release 1100 with expire 900 meets two.
    // The three lists therefore need not add up to the full one.
    struct Case { std::optional<double> release, expire; bool available, expired, future; };
    for (auto [release, expire, available, expired, future] : std::initializer_list<Case>{
             {std::nullopt, std::nullopt, true, false, false},
             {900, std::nullopt, true, false, false},
             {std::nullopt, 1100, true, false, false},
             {900, 1100, true, false, false},
             {1000, std::nullopt, false, false, false},   // released at the instant
             {std::nullopt, 1000, false, false, false},   // expires at the instant
             {1100, std::nullopt, false, false, true},
             {std::nullopt, 900, false, true, false},
             {1100, 900, false, true, true},              // expired before being released
         }) {
        // The -1 marks a missing date in the label alone; isListed gets the optional itself.
        const std::string label = std::to_string(release.value_or(-1)) + "/" + std::to_string(expire.value_or(-1));
        EXPECT_TRUE(isListed(ExpirationType::all, release, expire, x)) << label;
        EXPECT_EQ(isListed(ExpirationType::available, release, expire, x), available) << label;
        EXPECT_EQ(isListed(ExpirationType::expired, release, expire, x), expired) << label;
        EXPECT_EQ(isListed(ExpirationType::future, release, expire, x), future) << label;
    }
}

TEST(ResourceContainerLists, ExpirationTypeRawValues) {
    // The numbers 0 to 3 must keep their meaning on the way to the type and back. Numbers outside
    // that range give no type, not a default one.
    for (long long raw : {0, 1, 2, 3}) EXPECT_EQ(Models::RemoteContents::rawValue(*Models::RemoteContents::expirationTypeFromRawValue(raw)), raw);
    for (long long raw : {-1, 4, 100}) EXPECT_FALSE(Models::RemoteContents::expirationTypeFromRawValue(raw)) << raw;
}

TEST(RemoteContentReading, ReadsEveryRegisteredKind) {
    TimeZoneScope scope("UTC");
    // The notes are given as b, then a, and must be found by identifier. The value of
    // "unregistered" is not even a list, yet the reading succeeds, because no registered type asks
    // for that key.
    Json content = {{"note", {note("b", "second"), note("a", "first")}},
                    {"daily_goal", Json::array({{{"_identifier", "g"}, {"_language", "en"}, {"minutes", 20}}})},
                    {"unregistered", 5}};
    auto raw = RemoteContentReading::readResources(document(content), noteAndGoal, 0);
    ASSERT_TRUE(raw) << raw.error().description();
    EXPECT_EQ(raw->containers().size(), 2u);
    auto notes = raw->appDefinedValues<Note>(ExpirationType::all);
    ASSERT_TRUE(notes);
    EXPECT_EQ(*notes, (ValueTable<Note>{{"a", {"first", "en"}}, {"b", {"second", "en"}}}));
    EXPECT_EQ(raw->appDefinedValues<DailyGoal>()->at("g").minutes, 20);

    // With no registered types the same document gives a valid reading without containers, not an
    // error.
    auto none = RemoteContentReading::readResources(document(content), {}, 0);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->containers().empty());
}

TEST(RemoteContentReading, FailuresOfOneKindFailTheWholeReading) {
    std::vector<Runtime::Log::Entry> lines;
    // The sink writes into lines by reference, so it has to be reset before that vector is
    // destroyed.
    Runtime::Log::setSink([&](const Runtime::Log::Entry& entry) { lines.push_back(entry); });
    const Json goals = Json::array({{{"_identifier", "g"}, {"_language", "en"}, {"minutes", 20}}});
    // Two decoding errors are equal when they name the same kind, whatever error they wrap. The
    // rows can therefore pass an empty inner error, and inDescription checks the detail that
    // equality ignores.
    struct Case { const char* name; Json content; RemoteContents::Error expected; std::string inDescription; };
    // A kind whose value is an object counts as missing, just like an absent key. A decoding error
    // means that the list was there but an element failed. Minutes of 2.5 must be refused, not cut
    // down to 2.
    const std::vector<Case> cases = {
        {"last kind missing", {{"note", {note("a", "x")}}}, RemoteContents::Error::missingResource("daily_goal"),
         "Missing resource daily_goal"},
        {"kind is an object", {{"note", {{"a", note("a", "x")}}}, {"daily_goal", goals}},
         RemoteContents::Error::missingResource("note"), "Missing resource note"},
        {"empty document", Json::object(), RemoteContents::Error::missingResource("note"), "Missing resource note"},
        {"one broken element", {{"note", {note("a", "x"), {{"_identifier", "b"}, {"_language", "en"}, {"text", 3}}}}, {"daily_goal", goals}},
         RemoteContents::Error::decodingError("note", {}), "Error decoding note: "},
        {"fractional minutes", {{"note", Json::array()}, {"daily_goal", Json::array({{{"_identifier", "g"}, {"_language", "en"}, {"minutes", 2.5}}})}},
         RemoteContents::Error::decodingError("daily_goal", {}), "minutes"},
    };
    for (const auto& c : cases) {
        auto raw = RemoteContentReading::readResources(document(c.content), noteAndGoal, 0);
        ASSERT_FALSE(raw) << c.name;
        EXPECT_EQ(raw.error(), c.expected) << c.name;
        EXPECT_NE(raw.error().description().find(c.inDescription), std::string::npos)
            << c.name << ": " << raw.error().description();
    }
    // The broken element is named by its position and key.
    auto broken = RemoteContentReading::readResources(document(cases[3].content), noteAndGoal, 0);
    // Positions count from zero, so the second note is [1].
    EXPECT_NE(broken.error().description().find("[1].text"), std::string::npos) << broken.error().description();
    Runtime::Log::resetSink();
    const std::string warning = "[MERCANTA] \u26A0\uFE0F There is no resource daily_goal associated to the resource type DailyGoal";
    // The case without daily_goal is expected to log this line. The search accepts it at any
    // place, since other cases may log too.
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const auto& line) { return line.message == warning; }));
}

TEST(RemoteContentReading, AKindGivenTwiceFailsThatKind) {
    // Both values of "note" are valid lists, so the repeated key is the only cause of failure.
    // Parsing still succeeds; the error comes when the kind is read, and it names that kind.
    const std::string text = R"({"note":[],"daily_goal":[],"note":[{"_identifier":"a","_language":"en","text":"x"}]})";
    auto parsed = ContentDocument::parse(text);
    ASSERT_TRUE(parsed);
    auto raw = RemoteContentReading::readResources(*parsed, noteAndGoal, 0);
    ASSERT_FALSE(raw);
    EXPECT_EQ(raw.error(), RemoteContents::Error::decodingError("note", {}));
}

TEST(RemoteContentReading, EmptyArraysGiveEmptyContainers) {
    auto raw = RemoteContentReading::readResources(document({{"note", Json::array()}, {"daily_goal", Json::array()}}), noteAndGoal, 0);
    ASSERT_TRUE(raw);
    // A kind with an empty list is present, so each lookup succeeds with nothing in it. An absent
    // kind would have failed the reading as a missing resource.
    for (auto type : {ExpirationType::all, ExpirationType::available, ExpirationType::expired, ExpirationType::future}) {
        EXPECT_TRUE(raw->resources<Note>(type)->empty());
        EXPECT_TRUE(raw->sortedResources<Note>(type)->empty());
    }
}

TEST(RemoteContentReading, RepeatedIdentifiersKeepTheFirstResource) {
    auto raw = RemoteContentReading::readResources(
        document({{"note", {note("a", "first"), note("a", "second")}}, {"daily_goal", Json::array()}}), noteAndGoal, 0);
    ASSERT_TRUE(raw);
    // A repeated identifier is no error: the later element is dropped and the reading goes on,
    // unlike a repeated kind key, which fails it.
    EXPECT_EQ(raw->appDefinedValues<Note>()->at("a").text, "first");
}

// A list of several runs of elements is read as one pass reads it: the first
// of a repeated identifier wins across runs, and of two broken elements in
// different runs the earlier one is reported.
TEST(RemoteContentReading, LongListsReadAsInOnePass) {
    // The list goes 17 elements past five runs, so its length is not tied to the number of full
    // runs.
    const int count = 5 * Internals::kResourceRunLength + 17;
    Json notes = Json::array();
    for (int i = 0; i < count; ++i) notes.push_back(note("n" + std::to_string(i), "text " + std::to_string(i)));
    // This replaces an element, so its identifier is gone and "n5" occurs twice. That leaves count
    // - 1 distinct identifiers, and "n5" must keep its text from the first run.
    notes[4 * Internals::kResourceRunLength + 3] = note("n5", "a repeat in a later run");
    auto raw = RemoteContentReading::readResources(document({{"note", notes}, {"daily_goal", Json::array()}}), noteAndGoal, 0);
    ASSERT_TRUE(raw) << raw.error().description();
    auto read = raw->appDefinedValues<Note>(ExpirationType::all);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->size(), static_cast<std::size_t>(count - 1));
    EXPECT_EQ(read->at("n5").text, "text 5");
    EXPECT_EQ(read->at("n" + std::to_string(count - 1)).text, "text " + std::to_string(count - 1));

    // Both elements get a number as text. The smaller index has to be reported, whichever run
    // meets its failure first.
    const int earlier = 2 * Internals::kResourceRunLength + 9, later = 4 * Internals::kResourceRunLength + 1;
    notes[later]["text"] = 1;
    notes[earlier]["text"] = 2;
    auto broken = RemoteContentReading::readResources(document({{"note", notes}, {"daily_goal", Json::array()}}), noteAndGoal, 0);
    ASSERT_FALSE(broken);
    // The index expected in the path counts from the start of the whole list, not from the start
    // of a run.
    const std::string where = "[" + std::to_string(earlier) + "].text";
    EXPECT_NE(broken.error().description().find(where), std::string::npos) << broken.error().description();
}

TEST(RemoteContentReading, TextThatIsNotOneObjectCannotBeRead) {
    using namespace std::string_literals;
    // The brackets are balanced, so only the depth of 200000 levels is unusual. Parsing has to end
    // with an error here and must not use up the call stack.
    const std::string deep = "{\"note\":" + std::string(200000, '[') + std::string(200000, ']') + "}";
    // The s suffix keeps the zero byte inside the string. As a plain C string the text would end
    // there, and the first object alone would be valid content.
    for (const auto& text : {""s, "[]"s, "{\"note\":"s, "42"s, "null"s, "{\"note\":[]}\0{\"daily_goal\":[]}"s, deep}) {
        auto parsed = ContentDocument::parse(text);
        // Only the first 40 characters are printed, because the deep text has more than 400000.
        ASSERT_FALSE(parsed) << testing::PrintToString(text.substr(0, 40));
        EXPECT_EQ(parsed.error(), Models::RemoteContents::LoadingError::failedToReadContent);
    }
}

// GoogleTest runs suites whose names end in DeathTest before the others, so the suffix matters.
TEST(RemoteContentReadingDeathTest, TwoTypesWithOneKindAreAProgrammingError) {
    const std::vector<RegisteredResource> clash = {RegisteredResource::of<Note>(), RegisteredResource::of<NoteAgain>()};
    auto parsed = ContentDocument::parse(R"({"note":[]})");
    // The clash lies in the registered types, not in the content, so it stops the program instead
    // of coming back as an error a caller could handle.
    ZAVE_EXPECT_FATAL((void)RemoteContentReading::readResources(*parsed, clash, 0), "Duplicate values for key: 'note'");
}

TEST(TypedLookup, NoContentWhenTheKindIsNotThere) {
    RawResourcesContainer empty;
    // A lookup reports noContent for a kind the container does not hold; missingResource is what a
    // reading reports.
    EXPECT_EQ(empty.resources<Note>().error(), RemoteContents::Error::noContent());
    EXPECT_EQ(empty.sortedAppDefinedValues<Note>().error(), RemoteContents::Error::noContent());
}

TEST(TypedLookup, SortsNewestReleaseFirstThenByIdentifierOrComparator) {
    TimeZoneScope scope("UTC");
    // The identifier doubles as the text, because a Note does not carry its identifier and the
    // order is checked on Notes.
    auto dated = [](const std::string& id, std::optional<std::string> release) {
        Json object = note(id, id);
        if (release) object["_release_date"] = *release;
        return object;
    };
    Json content = {{"note", {dated("b2", std::nullopt), dated("c", "2026-01-03"), dated("b1", std::nullopt),
                              dated("a", "2026-01-01"), dated("z", "2026-01-02"), dated("y", "2026-01-02")}},
                    {"daily_goal", Json::array()}};
    // 2e9 seconds after 1970 falls in 2033, later than the release days above, so none of these
    // notes counts as future.
    auto raw = RemoteContentReading::readResources(document(content), noteAndGoal, 2e9);
    ASSERT_TRUE(raw);
    auto ids = [](const std::vector<Note>& notes) {
        std::vector<std::string> texts;
        for (const auto& n : notes) texts.push_back(n.text);
        return texts;
    };
    // c has the newest day, y and z share the next one and go by identifier, then comes a. Notes
    // without a release date go last, b1 before b2.
    EXPECT_EQ(ids(*raw->sortedAppDefinedValues<Note>()), (std::vector<std::string>{"c", "y", "z", "a", "b1", "b2"}));
    // The comparator decides only between equal release dates: z now precedes y and b2 precedes
    // b1, but c stays first although z is larger.
    auto largerFirst = [](const Resource<Note>& a, const Resource<Note>& b) { return a.id.rawValue > b.id.rawValue; };
    EXPECT_EQ(ids(*raw->sortedAppDefinedValues<Note>(largerFirst)), (std::vector<std::string>{"c", "z", "y", "a", "b2", "b1"}));
}

TEST(RemoteContentsValues, ErrorEqualityAndDescriptions) {
    using RemoteContents::Error;
    const Foundation::Error one("D", 1, "one"), two("D", 2, "two");
    EXPECT_EQ(Error::decodingError("pose", one), Error::decodingError("pose", two));
    EXPECT_NE(Error::decodingError("pose", one), Error::decodingError("tag", one));
    EXPECT_NE(Error::decodingError("pose", one), Error::missingResource("pose"));
    EXPECT_EQ(Error::noContent(), Error::noContent());
    EXPECT_NE(Error::noContent(), Error::missingResource("pose"));
    // The wrapped message does appear in the description, so two errors that compare equal can
    // still read differently.
    EXPECT_EQ(Error::decodingError("pose", one).description(), "Error decoding pose: one");
    EXPECT_EQ(Error::missingResource("pose").description(), "Missing resource pose");
    EXPECT_EQ(Error::noContent().description(), "No content");
}

TEST(RemoteContentsValues, LoadingErrorDescriptions) {
    using Models::RemoteContents::LoadingError;
    struct Case { LoadingError error; const char* text; };
    for (auto [error, text] : std::initializer_list<Case>{
             {LoadingError::noMetadataAvailable, "No metadata available"},
             {LoadingError::failedToCopyContent, "Failed to copy the content"},
             {LoadingError::failedToReadContent, "Failed to read the content"},
             {LoadingError::cannotCreateContentDirectory, "Cannot create content directory"},
             {LoadingError::downloadedContentIsNotCompatible, "Downloaded content is not compatible"}}) {
        EXPECT_EQ(Models::RemoteContents::description(error), text);
        // The converted error must carry the same text, so a failure reads alike whichever form is
        // shown.
        EXPECT_EQ(Models::RemoteContents::toError(error).localizedDescription(), text);
    }
}

TEST(RemoteContentsValues, MetadataCoding) {
    using namespace Models::RemoteContents;
    auto metadata = decode<Metadata>(R"({"deployment_id":42,"json_url":"https://cdn.example/c.json","timestamp":1780272000.5})");
    ASSERT_TRUE(metadata) << metadata.error().description();
    EXPECT_EQ(metadata->deploymentId, 42);
    EXPECT_EQ(metadata->jsonURL.absoluteString(), "https://cdn.example/c.json");
    EXPECT_EQ(metadata->timestamp, 1780272000.5);
    EXPECT_FALSE(metadata->language);
    // A missing language is left out of the output, not written as null as the envelope does with
    // its dates.
    EXPECT_EQ(Json::parse(encode(*metadata)),
              Json::parse(R"({"deployment_id":42,"json_url":"https://cdn.example/c.json","timestamp":1780272000.5})"));
    auto withLanguage = decode<Metadata>(R"({"deployment_id":1,"json_url":"https://a.example/x","timestamp":1,"language":"fr"})");
    ASSERT_TRUE(withLanguage);
    EXPECT_EQ(withLanguage->language, "fr");
    EXPECT_EQ(*decode<Metadata>(encode(*withLanguage)), *withLanguage);
    // Each row drops one required key or spoils one value. A fraction is refused for
    // deployment_id, whereas the timestamp above accepts one.
    for (const char* broken : {R"({"json_url":"https://a.example","timestamp":1})", R"({"deployment_id":1,"timestamp":1})",
                               R"({"deployment_id":1,"json_url":"https://a.example"})",
                               R"({"deployment_id":1.5,"json_url":"https://a.example","timestamp":1})",
                               R"({"deployment_id":1,"json_url":"not a url","timestamp":1})"})
        EXPECT_FALSE(decode<Metadata>(broken)) << broken;
}
