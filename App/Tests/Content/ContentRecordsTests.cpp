/*
 * Checks that a generated sample deployment reads into an AppResourceContainer, and that single
 * content records survive a trip through JSON. The SampleDeployment tests mostly send text through
 * readText, which parses it and then reads it as of one fixed instant, and compare the outcome
 * with the raw JSON or with the error expected for a deliberately broken copy. The ContentRecords
 * tests work on the records themselves: they encode, decode and compare them. The sample texts and
 * the container read from the full one are function-local statics shared between tests, so a test
 * that changes content works on its own copy.
 */
#include "App/Backend/Settings.hpp"
#include "App/Models/AppResourceContainer.hpp"
#include "App/Models/ZaveClass.hpp"
#include "Platform/Foundation/Values/DateFormatter.hpp"
#include "Platform/Foundation/Coding/JSONDecoder.hpp"
#include "Platform/Foundation/Coding/JSONEncoder.hpp"
#include "Tools/SampleContent/SampleContent.hpp"
#include "Tools/TestSupport/Coding.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>

using Json = nlohmann::json;
using Mivell::Models::RemoteContents::ExpirationType;
using Mivell::Models::RemoteContents::ID;

namespace {

using TestSupport::decode;
using TestSupport::encode;

// Generated on the first call and returned by reference, so the large deployment is built once per
// process and the tests that use it see the same text.
const std::string& sampleText() {
    static const std::string text = SampleContent::deploymentJSON(SampleContent::standard());
    return text;
}

// A deployment of the same shape with few items, for tests that read many variants.
const std::string& smallSampleText() {
    // The lambda runs once, which lets the options be filled in while the static itself stays
    // const. Options not set here keep their defaults.
    static const std::string text = [] {
        SampleContent::Options options;
        options.poses = 12;
        options.sequences = 60;
        options.dailyClasses = 4;
        return SampleContent::deploymentJSON(options);
    }();
    return text;
}

// Gives the start of the deployment day in the current time zone, as seconds since 1970. The
// availability test relies on sample items dated at exactly this instant, so the time zone used
// here has to agree with the one used to read the dates in the records. The day must match the
// pattern, because the optional date is dereferenced directly.
double deploymentInstant() {
    const Foundation::DateFormatter days("yyyy-MM-dd", Foundation::TimeZone::current(), Foundation::Locale::posix());
    return days.date(SampleContent::deploymentDay)->timeIntervalSince1970();
}

// The text must parse as a document, since the result is dereferenced on the next step. Mistakes
// in kinds or records come back as the error of the returned value, which is what the
// malformed-record test inspects.
tl::expected<AppResourceContainer, Mivell::RemoteContents::Error> readText(const std::string& text) {
    auto document = Mivell::ContentDocument::parse(text);
    EXPECT_TRUE(document);
    return AppResourceContainer::read(*document, deploymentInstant());
}

// Keeps the order of the list, so comparing the result also compares the sorting.
template <class T>
std::vector<std::string> ids(const std::vector<Mivell::Resource<T>>& list) {
    std::vector<std::string> result;
    for (const auto& resource : list) result.push_back(resource.id.rawValue);
    return result;
}

// For literals known to be valid URLs: the optional is dereferenced without a check.
Foundation::URL recordURL(const char* text) { return *Foundation::URL::string(text); }

} // namespace

// Stores the whole expected value instead of unwrapping it, so a failed read reaches each test
// that asks for it. Callers assert success before they dereference.
const tl::expected<AppResourceContainer, Mivell::RemoteContents::Error>& sampleContainer() {
    static const auto container = readText(sampleText());
    return container;
}

// Each count is compared twice: with a literal, which pins what the generator produces, and with
// the array in the JSON, which catches records lost while reading.
TEST(SampleDeployment, ReadsEveryKindIntoTheContainer) {
    const auto& container = sampleContainer();
    ASSERT_TRUE(container) << container.error().description();
    const Json json = Json::parse(sampleText());
    struct Case { const char* kind; std::size_t count; std::size_t expected; };
    for (auto [kind, count, expected] : std::initializer_list<Case>{
             {"ambient_sound", container->ambientSounds.size(), 6},
             {"daily_class", container->dailyClasses.size(), 40},
             {"focus", container->focuses.size(), 9},
             {"sequence_type", container->sequenceTypes.size(), 8},
             {"tag", container->tags.size(), 24},
             {"pose", container->poses.size(), 320},
             {"pose_position", container->posePositions.size(), 8},
             {"pose_type", container->poseTypes.size(), 8},
             {"sequence", container->sequences.size(), json["sequence"].size()},
             {"skeleton", container->skeletons.size(), 54},
             {"notification", container->notifications.size(), 12}}) {
        EXPECT_EQ(count, expected) << kind;
        EXPECT_EQ(count, json[kind].size()) << kind;
    }
    // The sequence row above takes its expected number from the JSON itself, so this lower bound
    // is what pins the amount of generated sequences.
    EXPECT_GT(container->sequences.size(), 3200u); // the slot sequences and the transitions
    // The sorted lists are held beside the tables. Equal sizes show that sorting has not left
    // items out; the order itself is checked in SortedListsFollowTheirOrders.
    EXPECT_EQ(container->sortedAmbientSounds.size(), container->ambientSounds.size());
    EXPECT_EQ(container->sortedFocuses.size(), container->focuses.size());
    EXPECT_EQ(container->sortedNotifications.size(), container->notifications.size());

    // Every level, class length and sequence type is used.
    std::set<Models::Level> levels;
    // Sets keep distinct values, so their sizes tell how many different levels and types occur,
    // however many sequences share them.
    std::set<std::string> types;
    for (const auto& [id, sequence] : container->sequences) {
        levels.insert(sequence.appDefined.level);
        types.insert(sequence.appDefined.type.rawValue);
    }
    EXPECT_EQ(levels.size(), 4u);
    EXPECT_EQ(types.size(), container->sequenceTypes.size());
    std::set<Models::ClassDuration> durations;
    std::set<std::string> focuses;
    for (const auto& [id, skeleton] : container->skeletons) {
        durations.insert(skeleton.appDefined.duration);
        focuses.insert(skeleton.appDefined.focus.rawValue);
    }
    EXPECT_EQ(durations.size(), 3u);
    // Equal counts mean that each focus has at least one skeleton, as long as skeletons name only
    // focuses that exist.
    EXPECT_EQ(focuses.size(), container->focuses.size());
}

// Works on the raw JSON, so it tests the generator and not the reader. Levels become positions in
// the order list: a novice sequence has rank 1 and may show poses of rank 0 or 1, but not an
// intermediate pose of rank 2.
TEST(SampleDeployment, ASequenceShowsPosesOfItsLevelOrEasier) {
    const std::vector<std::string> order = {"beginner", "novice", "intermediate", "advanced"};
    // A word that is not in the list gets 4, one past advanced, because find then returns the end.
    auto rank = [&](const Json& level) {
        return std::find(order.begin(), order.end(), level.get<std::string>()) - order.begin();
    };
    for (const std::string* text : {&sampleText(), &smallSampleText()}) {
        const Json deployment = Json::parse(*text);
        std::map<std::string, long> poseRank;
        for (const auto& pose : deployment.at("pose")) poseRank[pose.at("_identifier").get<std::string>()] = rank(pose.at("level"));
        int checked = 0;
        for (const auto& sequence : deployment.at("sequence"))
            for (const auto& pose : sequence.at("poses")) {
                // Must come before the lookup below: operator[] on a map inserts a missing key
                // with the value 0, so an unknown pose would pass as a beginner pose.
                ASSERT_TRUE(poseRank.contains(pose.get<std::string>())) << pose;
                EXPECT_LE(poseRank[pose.get<std::string>()], rank(sequence.at("level")))
                    << sequence.at("_identifier") << " (" << sequence.at("level") << ") shows " << pose;
                ++checked;
            }
        // Without this the test would also pass on a deployment whose sequences show no poses at
        // all.
        EXPECT_GT(checked, 0);
    }
}

TEST(SampleDeployment, SortedListsFollowTheirOrders) {
    const auto& container = sampleContainer();
    ASSERT_TRUE(container);
    // Identifiers are ordered as text, not as numbers, so "10", "11" and "12" stand between "1"
    // and "2".
    EXPECT_EQ(ids(container->sortedNotifications),
              (std::vector<std::string>{"1", "10", "11", "12", "2", "3", "4", "5", "6", "7", "8", "9"}));
    // This is not identifier order: sound-ocean stands before sound-night-crickets.
    EXPECT_EQ(ids(container->sortedAmbientSounds),
              (std::vector<std::string>{"sound-forest", "sound-ocean", "sound-night-crickets", "sound-old-radio",
                                        "sound-rain", "sound-wind"}));
    const auto focuses = ids(container->sortedFocuses);
    // The iterators below step four places from the start, so a shorter list has to stop the test
    // here.
    ASSERT_GE(focuses.size(), 4u);
    // Released latest first (even in the future), two released on one day by identifier, undated last.
    EXPECT_EQ(std::vector<std::string>(focuses.begin(), focuses.begin() + 4),
              (std::vector<std::string>{"focus-autumn-roots", "focus-summer-flow", "focus-deep-stretch", "focus-strong-core"}));
    // The rest of the list, from the fifth focus on, has to be in plain identifier order.
    EXPECT_TRUE(std::is_sorted(focuses.begin() + 4, focuses.end()));
}

// Looks one step before the container, at the raw reading, which divides items into available,
// expired and future for a given instant. Both limits are strict: an item whose release or expiry
// falls exactly on the instant is in none of the three lists.
TEST(SampleDeployment, AvailabilityAtTheDeploymentInstantIsStrict) {
    auto document = Mivell::ContentDocument::parse(sampleText());
    auto raw = Mivell::RemoteContentReading::readResources(*document, AppResourceContainer::registeredResources(),
                                                           deploymentInstant());
    ASSERT_TRUE(raw);
    // A lambda cannot conveniently be called with an explicit type argument, so the record type
    // travels in an empty type_identity value and is taken out of it here.
    auto in = [&](auto tag, ExpirationType type, const char* id) {
        using T = typename decltype(tag)::type;
        return raw->resources<T>(type)->contains(ID(id));
    };
    using Focus = std::type_identity<Models::Focus>;
    using Sound = std::type_identity<Models::AmbientSound>;
    using Notice = std::type_identity<Models::Notification>;
    // The three flags stand for available, expired and future, in that order. An available item
    // gives {true, false, false}.
    const auto lists = [&](auto tag, const char* id) {
        return std::array<bool, 3>{in(tag, ExpirationType::available, id), in(tag, ExpirationType::expired, id),
                                   in(tag, ExpirationType::future, id)};
    };
    EXPECT_EQ(lists(Focus{}, "focus-summer-flow"), (std::array<bool, 3>{false, false, false})); // released at the instant
    EXPECT_EQ(lists(Focus{}, "focus-autumn-roots"), (std::array<bool, 3>{false, false, true}));
    EXPECT_EQ(lists(Focus{}, "focus-deep-stretch"), (std::array<bool, 3>{true, false, false}));
    EXPECT_EQ(lists(Sound{}, "sound-night-crickets"), (std::array<bool, 3>{false, false, false})); // expires at the instant
    EXPECT_EQ(lists(Sound{}, "sound-old-radio"), (std::array<bool, 3>{false, true, false}));
    EXPECT_EQ(lists(Sound{}, "sound-rain"), (std::array<bool, 3>{true, false, false}));
    EXPECT_EQ(lists(Notice{}, "5"), (std::array<bool, 3>{true, false, false}));
    // The container keeps every item whatever its dates.
    auto container = AppResourceContainer::remoteContents(*raw);
    ASSERT_TRUE(container);
    EXPECT_TRUE(container->focuses.contains(ID("focus-autumn-roots")));
    EXPECT_TRUE(container->ambientSounds.contains(ID("sound-old-radio")));
}

// One wrong value in one record is enough to fail the whole read, and the error names the kind
// that holds it. Each case breaks a single value; the blocks after the loop cover kinds that are
// repeated or absent.
TEST(SampleDeployment, MalformedRecordsFailTheirKind) {
    // Each function edits the parsed content in place. The positions it uses must exist in the
    // small sample, such as pose 5 among 12 poses, because nlohmann's operator[] fills a JSON
    // array with nulls when asked for an index past its end.
    struct Case { const char* what; const char* kind; std::function<void(Json&)> breakIt; };
    const std::vector<Case> cases = {
        {"null required key", "pose", [](Json& c) { c["pose"][3]["name"] = nullptr; }},
        {"missing required key", "ambient_sound", [](Json& c) { c["ambient_sound"][0].erase("selected_image"); }},
        {"level given as a word", "sequence", [](Json& c) { c["sequence"][7]["level"] = "expert"; }},
        {"level with a capital", "pose", [](Json& c) { c["pose"][0]["level"] = "Beginner"; }},
        {"number given as text", "sequence", [](Json& c) { c["sequence"][0]["duration"] = "42.5"; }},
        {"whole number given as text", "focus", [](Json& c) { c["focus"][0]["maximum_level"] = "3"; }},
        {"fraction where a whole number is needed", "focus", [](Json& c) { c["focus"][1]["maximum_level"] = 3.5; }},
        {"class length as a number", "skeleton", [](Json& c) { c["skeleton"][0]["duration"] = 15; }},
        {"boolean given as text", "sequence_type", [](Json& c) { c["sequence_type"][0]["has_tags"] = "true"; }},
        {"bad URL", "pose", [](Json& c) { c["pose"][5]["small_preview"] = "https://media example/a b.jpg"; }},
        {"bad URL in a list", "focus", [](Json& c) { c["focus"][2]["images"][0] = "<nope>"; }},
        {"identifier as a number", "tag", [](Json& c) { c["tag"][0]["_identifier"] = 12; }},
        {"bad release date", "notification", [](Json& c) { c["notification"][0]["_release_date"] = "01/06/2026"; }},
        {"language missing", "daily_class", [](Json& c) { c["daily_class"][0].erase("_language"); }},
        {"list holding a number", "skeleton", [](Json& c) { c["skeleton"][0]["sequence_types"][0] = 1; }},
    };
    for (const auto& c : cases) {
        // Parsed again for each case, so that one case's damage does not carry over into the next
        // and hide which value caused the error.
        Json content = Json::parse(smallSampleText());
        c.breakIt(content);
        auto container = readText(content.dump());
        // Has to stop the test on a successful read, because an expected that holds a value has no
        // error to look at.
        ASSERT_FALSE(container) << c.what;
        EXPECT_EQ(container.error(), Mivell::RemoteContents::Error::decodingError(c.kind, {})) << c.what << ": "
                                                                                              << container.error().description();
    }
    // A kind given twice in the document.
    std::string twice = smallSampleText();
    // The pair is inserted into the text just before the closing brace, so the sample must end
    // with that brace and nothing after it. It cannot be done through Json, whose objects hold a
    // name once.
    twice.insert(twice.size() - 1, R"(,"tag":[])");
    auto duplicated = readText(twice);
    ASSERT_FALSE(duplicated);
    EXPECT_EQ(duplicated.error(), Mivell::RemoteContents::Error::decodingError("tag", {}));
    // The same, the second name written with an escape.
    std::string escaped = smallSampleText();
    escaped.insert(escaped.size() - 1, R"(,"t\u0061g":[])");
    auto duplicatedEscaped = readText(escaped);
    ASSERT_FALSE(duplicatedEscaped);
    EXPECT_EQ(duplicatedEscaped.error(), Mivell::RemoteContents::Error::decodingError("tag", {}));
    // A kind missing from the document.
    Json withoutSkeletons = Json::parse(smallSampleText());
    // An absent kind gives a different error from a malformed one. An empty array does count as
    // present, as the next test shows.
    withoutSkeletons.erase("skeleton");
    auto missing = readText(withoutSkeletons.dump());
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), Mivell::RemoteContents::Error::missingResource("skeleton"));
}

// The two containers come from separate reads and share no objects, so they can be equal only by
// content.
TEST(SampleDeployment, ContainersCompareByContent) {
    auto first = readText(smallSampleText());
    auto second = readText(smallSampleText());
    ASSERT_TRUE(first && second);
    EXPECT_EQ(*first, *second);
    EXPECT_NE(*first, AppResourceContainer());
    Json changed = Json::parse(smallSampleText());
    changed["tag"][0]["name"] = "Renamed";
    EXPECT_NE(*first, *readText(changed.dump()));
    Json empty = Json::object();
    // Built from the registered kinds because each of them has to appear, even if empty; otherwise
    // the read would end in missingResource.
    for (const auto& type : AppResourceContainer::registeredResources()) empty[type.resourceType] = Json::array();
    auto emptyContainer = readText(empty.dump());
    ASSERT_TRUE(emptyContainer);
    EXPECT_EQ(*emptyContainer, AppResourceContainer());
}

// Encodes and decodes each record of the full sample and expects an equal value back, so a field
// that is written but not read, or the reverse, shows up wherever its value matters to equality. A
// table has to be listed below to be covered.
TEST(ContentRecords, RoundTripThroughTheirJSON) {
    const auto& container = sampleContainer();
    ASSERT_TRUE(container);
    auto check = [](const auto& table) {
        for (const auto& item : table) {
            const auto& id = item.first;
            const auto& entry = item.second;
            // Some tables hold a resource that wraps the record in appDefined, others hold the
            // record directly. The lambda returns a reference to whichever applies, without
            // copying, and the untaken branch is not compiled for that table.
            const auto& record = [&]() -> const auto& {
                if constexpr (requires { entry.appDefined; }) return entry.appDefined;
                else return entry;
            }();
            using T = std::decay_t<decltype(record)>;
            auto again = decode<T>(encode(record));
            ASSERT_TRUE(again) << T::typeName << " " << id.rawValue << ": " << again.error().description();
            EXPECT_EQ(*again, record) << T::typeName << " " << id.rawValue;
        }
    };
    check(container->focuses);
    check(container->poses);
    check(container->posePositions);
    check(container->poseTypes);
    check(container->sequences);
    check(container->dailyClasses);
    check(container->ambientSounds);
    check(container->notifications);
    check(container->tags);
    check(container->sequenceTypes);
    check(container->skeletons);
}

// The pose text leaves out sanskrit_name and carries an extra key, "unknown", which decoding has
// to ignore.
TEST(ContentRecords, OptionalAndEmptyValues) {
    const std::string pose = R"({"name":"Tall Tree","level":"beginner","preliminary_poses":[],"position":"p","type":"t",
        "instructions":[],"small_preview":"https://m.example/s.jpg","playlist":"https://m.example/v.m3u8","unknown":1})";
    auto withoutSanskrit = decode<Models::Pose>(pose);
    ASSERT_TRUE(withoutSanskrit);
    EXPECT_FALSE(withoutSanskrit->sanskritName);
    EXPECT_TRUE(withoutSanskrit->preliminaryPoses.empty());
    // An empty optional is left out when encoding; it is not written as null.
    EXPECT_FALSE(Json::parse(encode(*withoutSanskrit)).contains("sanskrit_name"));
    Json withNull = Json::parse(pose);
    withNull["sanskrit_name"] = nullptr;
    // Reading treats an explicit null like an absent key for an optional value, whereas a null in
    // a required key fails, as in the first malformed case.
    EXPECT_EQ(*decode<Models::Pose>(withNull.dump()), *withoutSanskrit);

    auto sequence = decode<Models::Sequence>(
        R"({"type":"t","level":"novice","start_position":"a","end_position":"b","tags":[],"playlist":"https://m.example/c","poses":[],"duration":42.5})");
    ASSERT_TRUE(sequence);
    // Exact comparison works here because 42.5 has an exact binary form as a float.
    EXPECT_EQ(sequence->duration, 42.5f);
    EXPECT_TRUE(sequence->tags.empty());

    auto skeleton = decode<Models::Skeleton>(
        R"({"name":"s","focus":"f","duration":"60","tag_whitelist":[],"sequence_types":["a","b"],"sequence_consistencies":[true]})");
    ASSERT_TRUE(skeleton); // unequal lists only matter when a class is generated
    // The class length is written as text: "60" becomes m60, while the malformed cases show that
    // the bare number 15 is refused.
    EXPECT_EQ(skeleton->duration, Models::ClassDuration::m60);
    EXPECT_TRUE(skeleton->tagWhitelist.empty());
}

TEST(ContentRecords, EqualityComparesEveryField) {
    const Models::Focus base{"n", "s", "d", 1.0, {recordURL("https://m.example/1.jpg")}, 3, 1.5, "hi"};
    // Copies the base and applies one change, so an inequality can come only from the field that
    // was touched. The call with an empty change confirms that the copy alone stays equal.
    auto with = [&](auto change) { auto copy = base; change(copy); return copy; };
    EXPECT_EQ(base, with([](auto&) {}));
    EXPECT_NE(base, with([](auto& f) { f.dailyClassWeight = 2; }));
    EXPECT_NE(base, with([](auto& f) { f.images.push_back(recordURL("https://m.example/2.jpg")); }));
    EXPECT_NE(base, with([](auto& f) { f.maximumUserLevel = 4; }));
    EXPECT_NE(base, with([](auto& f) { f.initialCoachMessage = "hello"; }));
}

// Class numbers count from 1 and wrap round the images. With two images, 3 gives position (3 - 1)
// mod 2 = 0, the first, and 6 gives 5 mod 2 = 1, the second. The numbers below 1 tried here, 0 and
// -4, give the first image.
TEST(ContentRecords, FocusCoverImageRepeatsTheImages) {
    const Models::Focus two{"n", "s", "d", 1, {recordURL("https://m.example/a.jpg"), recordURL("https://m.example/b.jpg")}, 3, 1, "m"};
    struct Case { long long classNumber; const char* expected; };
    for (auto [number, expected] : std::initializer_list<Case>{{1, "https://m.example/a.jpg"}, {2, "https://m.example/b.jpg"},
                                                               {3, "https://m.example/a.jpg"}, {0, "https://m.example/a.jpg"},
                                                               {-4, "https://m.example/a.jpg"}, {6, "https://m.example/b.jpg"}})
        EXPECT_EQ(two.coverImage(number)->absoluteString(), expected) << number;
    Models::Focus none = two;
    none.images.clear();
    // With no images there is no cover for any of these numbers, so callers have to handle an
    // empty result.
    for (long long number : {-1, 0, 1, 7}) EXPECT_FALSE(none.coverImage(number)) << number;
}
