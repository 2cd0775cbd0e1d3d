/*
 * Checks the JSON coders from both ends: values are encoded and compared with exact text, the text
 * is decoded and compared with the value, and wrong input must fail with the right kind, path and
 * wording. The types in Sample are coded through a key list, by hand or by raw value, and the
 * helpers after them wrap one coder call and record an unexpected outcome. JSONSerialization is
 * checked on untyped trees. Many messages are matched whole, so a change of wording in the coders
 * shows here.
 */
#include "Platform/Foundation/Coding/JSONDecoder.hpp"
#include "Platform/Foundation/Coding/JSONEncoder.hpp"
#include "Platform/Foundation/Coding/JSONSerialization.hpp"

#include "Tools/TestSupport/TestSupport.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <thread>
#include <unordered_map>

using namespace Foundation;

namespace Foundation {
// Has to stand in the namespace of CodingKey, where gtest finds it by argument-dependent lookup. A
// failed path comparison then prints the key's text instead of its bytes.
void PrintTo(const CodingKey& key, std::ostream* out) { *out << key.stringValue; }
} // namespace Foundation

namespace Sample {

enum class Level { beginner, intermediate, advanced };
// The enumerators' own numbers are the JSON form, so changing 15 or 30 changes what is written and
// what can be read.
enum class Duration { short15 = 15, long30 = 30 };

// The key list pairs JSON names with members and is how the coders learn about this type. The
// defaulted equality lets a round trip compare whole records.
struct Session {
    Date date;
    std::int64_t duration = 0;
    friend bool operator==(const Session&, const Session&) = default;
    static const CodingKeys<Session>& codingKeys();
};

// Puts a required text, two optionals, an enumeration and a list of other records into one type,
// so that one value can show how they behave side by side and how error paths grow through
// nesting.
struct Profile {
    std::string name;
    std::optional<std::int64_t> birthYear;
    Level level = Level::beginner;
    std::vector<Session> sessions;
    std::optional<URL> avatar;
    friend bool operator==(const Profile&, const Profile&) = default;
    static const CodingKeys<Profile>& codingKeys();
};

const CodingKeys<Session>& Session::codingKeys() {
    // A local static is built on the first call, once even when threads race for it, and handed
    // out by reference. It therefore does not depend on the order in which files set up their
    // globals.
    static const CodingKeys<Session> keys{{"date", &Session::date}, {"duration", &Session::duration}};
    return keys;
}

const CodingKeys<Profile>& Profile::codingKeys() {
    static const CodingKeys<Profile> keys{
        {"name", &Profile::name},     {"birthYear", &Profile::birthYear}, {"level", &Profile::level},
        {"sessions", &Profile::sessions}, {"avatar", &Profile::avatar},
    };
    return keys;
}

// Keys with defaults that differ from the members' own starting values, so
// that a value read shows where it came from.
struct Reminder {
    std::string title;
    bool enabled = false;
    std::vector<std::int64_t> days;
    Level level = Level::beginner;
    friend bool operator==(const Reminder&, const Reminder&) = default;
    static const CodingKeys<Reminder>& codingKeys();
};

// Coded by hand: a wrapper whose member is renamed and checked.
struct Version {
    int major = 0;
    EncodeResult encode(const Encoder& encoder) const {
        auto container = encoder.container();
        return container.encode("v", major);
    }
    // Hands on the container's errors unchanged, so their kind and path survive. The range check
    // comes last because it needs the decoded number: -1 is a good int, and is refused here with
    // an error placed at the key v.
    static Decoded<Version> decode(const Decoder& decoder) {
        auto container = decoder.container();
        if (!container) return tl::unexpected(container.error());
        auto major = container->decode<int>("v");
        if (!major) return tl::unexpected(major.error());
        if (*major < 0) return tl::unexpected(container->dataCorruptedError("v", "negative version"));
        return Version{*major};
    }
    friend bool operator==(const Version&, const Version&) = default;
};

// Reads a flag handed in through the decoder's user info.
struct Restored {
    bool fromCache = false;
    static Decoded<Restored> decode(const Decoder& decoder) {
        auto it = decoder.userInfo().find("is_decoding_cached_raw_state");
        // The end check must come before the dereference, and && keeps that order. any_cast throws
        // if the entry holds another type, so whoever fills the user info must store a real bool.
        const bool flag = it != decoder.userInfo().end() && std::any_cast<bool>(it->second);
        return Restored{flag};
    }
};

} // namespace Sample

template <>
struct Foundation::RawRepresentable<Sample::Level> {
    using RawValue = std::string;
    static std::string rawValue(Sample::Level level) {
        switch (level) {
        case Sample::Level::beginner: return "beginner";
        case Sample::Level::intermediate: return "intermediate";
        case Sample::Level::advanced: return "advanced";
        }
        // Reached only by a value cast from outside the enumeration, since the switch returns for
        // the three levels.
        return "";
    }
    // Searches by calling rawValue, so the texts are written down once and the two directions
    // cannot drift apart. A new level has to be added to this list as well as to the switch, or it
    // could be written but not read back.
    static std::optional<Sample::Level> fromRawValue(const std::string& raw) {
        for (auto level : {Sample::Level::beginner, Sample::Level::intermediate, Sample::Level::advanced})
            if (rawValue(level) == raw) return level;
        return std::nullopt;
    }
};

template <>
struct Foundation::RawRepresentable<Sample::Duration> {
    using RawValue = int;
    static int rawValue(Sample::Duration duration) { return static_cast<int>(duration); }
    // The cast would accept other numbers too, so the value is checked first: 15 and 30 pass,
    // while 20 gives nullopt.
    static std::optional<Sample::Duration> fromRawValue(int raw) {
        if (raw == 15 || raw == 30) return static_cast<Sample::Duration>(raw);
        return std::nullopt;
    }
};

const CodingKeys<Sample::Reminder>& Sample::Reminder::codingKeys() {
    // The third item of a row is the default for a missing or null key, {1, 7} for days. title has
    // none and so stays required.
    static const CodingKeys<Reminder> keys{
        {"title", &Reminder::title},
        {"enabled", &Reminder::enabled, true},
        {"days", &Reminder::days, {1, 7}},
        {"level", &Reminder::level, Level::intermediate},
    };
    return keys;
}

namespace {

// Encodes with default settings. A failure is recorded with its description and gives an empty
// text, so the calling test can go on without reading a result that is not there.
template <class T>
std::string encoded(const T& value) {
    auto text = JSONEncoder().encodeToString(value);
    EXPECT_TRUE(text.has_value()) << (text ? "" : text.error().description());
    return text ? *text : std::string();
}

// Records a failure but returns the result as it is. A caller that wants to go on after a failure
// must test it before reading the value.
template <class T>
Decoded<T> decoded(std::string_view json) {
    auto value = JSONDecoder().decode<T>(json);
    EXPECT_TRUE(value.has_value()) << json << ": " << (value ? "" : value.error().description());
    return value;
}

// Encodes, checks the text, decodes the text and checks the value came back.
template <class T>
void expectRoundTrip(const T& value, std::string_view json) {
    EXPECT_EQ(encoded(value), json);
    auto back = decoded<T>(json);
    // decoded has already recorded a failure, so this only keeps an absent value from being read.
    if (back) {
        EXPECT_TRUE(*back == value) << json;
    }
}

// The reverse of decoded: here a value is the failure. An empty error is then returned, so that
// the caller's comparisons still have something to read.
template <class T>
DecodingError decodingError(std::string_view json) {
    auto value = JSONDecoder().decode<T>(json);
    EXPECT_FALSE(value.has_value()) << json;
    return value ? DecodingError{} : value.error();
}

// Builds an expected path from mixed steps, a text becoming a key and a number an index.
// path({"sessions", 0, "date"}) is the date of the first session.
CodingPath path(std::initializer_list<std::variant<const char*, int>> steps) {
    CodingPath result;
    for (const auto& step : steps) {
        if (std::holds_alternative<int>(step)) {
            result.push_back(CodingKey::index(std::get<int>(step)));
        } else {
            result.push_back(CodingKey::key(std::get<const char*>(step)));
        }
    }
    return result;
}

} // namespace

TEST(JSONCoding, DefaultFormsRoundTrip) {
    // Dates are seconds since 2001-01-01T00:00:00Z, written as numbers.
    expectRoundTrip(Date::timeIntervalSinceReferenceDate(0), "0.0");
    // Counted from 1970 here and from 2001 in the text: taking off 978307200 leaves 86400.5, one
    // day and half a second.
    expectRoundTrip(Date::timeIntervalSince1970(978307200 + 86400.5), "86400.5");
    expectRoundTrip(Date::timeIntervalSinceReferenceDate(-31622400.25), "-31622400.25");
    // Dates are written with a fraction, as in 0.0, but a plain whole number must read as well.
    EXPECT_EQ(*decoded<Date>("631152000"), Date::timeIntervalSinceReferenceDate(631152000));
    // Data is standard padded base64.
    expectRoundTrip(Data::fromString("hello"), "\"aGVsbG8=\"");
    expectRoundTrip(Data(), "\"\"");
    // The bytes FF FE 00 split into the six-bit values 63, 63, 56 and 0, which are /, /, 4 and A.
    // This pins the standard alphabet, since the URL-safe one has _ in place of /.
    expectRoundTrip(Data{0xFF, 0xFE, 0x00}, "\"//4A\"");
    // URLs are their absolute text.
    expectRoundTrip(*URL::string("https://example.com/a/b?q=1#f"), "\"https://example.com/a/b?q=1#f\"");
    // UUIDs are their upper-case text.
    expectRoundTrip(*UUID::uuidString("e621e1f8-c36c-495a-93fc-0c247a3e6e5f"), "\"E621E1F8-C36C-495A-93FC-0C247A3E6E5F\"");
    // Enumerations are their raw values.
    expectRoundTrip(Sample::Level::intermediate, "\"intermediate\"");
    expectRoundTrip(Sample::Duration::long30, "30");
    // Sets are lists.
    expectRoundTrip(std::set<std::string>{"b", "a"}, "[\"a\",\"b\"]");
    // Dictionaries keyed by text or integers are objects; any other key gives a
    // flat list alternating key and value.
    expectRoundTrip(std::map<std::string, int>{{"x", 1}, {"y", 2}}, "{\"x\":1,\"y\":2}");
    // Names in a JSON object must be text, so integer keys are written in quotes and turned back
    // into numbers on reading.
    expectRoundTrip(std::map<std::int64_t, bool>{{-3, true}, {7, false}}, "{\"-3\":true,\"7\":false}");
    expectRoundTrip(std::map<Sample::Level, int>{{Sample::Level::beginner, 1}, {Sample::Level::advanced, 3}},
                    "[\"beginner\",1,\"advanced\",3]");
    expectRoundTrip(std::map<Date, std::string>{{Date::timeIntervalSinceReferenceDate(5), "five"}}, "[5.0,\"five\"]");
    // An empty map keeps the form of its key type: {} for text keys and [] for Level keys.
    expectRoundTrip(std::map<std::string, int>{}, "{}");
    expectRoundTrip(std::map<Sample::Level, int>{}, "[]");
    // Optionals on their own are null or the value.
    expectRoundTrip(std::optional<int>(), "null");
    expectRoundTrip(std::vector<std::optional<int>>{1, std::nullopt}, "[1,null]");
    // Integers at the edges of their ranges.
    expectRoundTrip(std::numeric_limits<std::int64_t>::min(), "-9223372036854775808");
    // This is 2^64 - 1. It does not fit a signed 64-bit integer, and a double would round it, so
    // it has to stay unsigned all the way through.
    expectRoundTrip(std::numeric_limits<std::uint64_t>::max(), "18446744073709551615");
    expectRoundTrip(std::string("line\n\"quoted\" \xC3\xA9"), "\"line\\n\\\"quoted\\\" \xC3\xA9\"");
}

TEST(JSONCoding, RecordsListTheirKeysOnceAndLeaveOutAbsentOptionals) {
    // birthYear and avatar are absent, and their names must be missing from the text rather than
    // written as null. The names that remain come out in byte order, not in the order the key list
    // gives them.
    Sample::Profile profile{"Ana", std::nullopt, Sample::Level::advanced,
                            {{Date::timeIntervalSinceReferenceDate(10), 900}}, std::nullopt};
    expectRoundTrip(profile, R"({"level":"advanced","name":"Ana","sessions":[{"date":10.0,"duration":900}]})");

    profile.birthYear = 1990;
    profile.avatar = *URL::string("https://cdn.example.com/a.png");
    expectRoundTrip(profile, R"({"avatar":"https://cdn.example.com/a.png","birthYear":1990,"level":"advanced",)"
                             R"("name":"Ana","sessions":[{"date":10.0,"duration":900}]})");

    // Null reads as absent; members that are not keys are ignored.
    auto read = decoded<Sample::Profile>(
        R"({"name":"Bo","birthYear":null,"avatar":null,"level":"beginner","sessions":[],"extra":[1,2]})");
    EXPECT_EQ(*read, (Sample::Profile{"Bo", std::nullopt, Sample::Level::beginner, {}, std::nullopt}));

    // Hand-written coding uses the same containers.
    expectRoundTrip(Sample::Version{3}, R"({"v":3})");
}

TEST(JSONCoding, AKeyDeclaredWithItsDefaultReadsItWhenMissingOrNull) {
    using Sample::Level;
    using Sample::Reminder;
    const Reminder defaults{"A", true, {1, 7}, Level::intermediate};
    struct Case {
        const char* json;
        Reminder expected;
    };
    // The first two rows show that a missing key and a null give the same defaults. In the third,
    // false and an empty list are values of their own and must not be mistaken for absence.
    for (const auto& c : std::vector<Case>{
             {R"({"title":"A"})", defaults},
             {R"({"title":"A","enabled":null,"days":null,"level":null})", defaults},
             {R"({"title":"A","enabled":false,"days":[],"level":"advanced"})", {"A", false, {}, Level::advanced}},
             {R"({"title":"A","days":[3]})", {"A", true, {3}, Level::intermediate}},
         }) {
        auto read = decoded<Reminder>(c.json);
        if (read) {
            EXPECT_EQ(*read, c.expected) << c.json;
        }
    }

    // A present value still has to be of the member's type; a key without a
    // default is still required.
    using Kind = DecodingError::Kind;
    struct Failure {
        const char* json;
        Kind kind;
        CodingPath codingPath;
        const char* debugDescription;
    };
    // A default stands in for absence, not for a bad value. The path leads to the place at fault,
    // so the "x" in days is found at days, index 1. A missing key is reported at the object that
    // lacks it, here the root, whose path is empty.
    for (const auto& c : std::vector<Failure>{
             {R"({"title":"A","enabled":"yes"})", Kind::typeMismatch, path({"enabled"}),
              "Expected to decode Bool but found a string instead."},
             {R"({"title":"A","days":[1,"x"]})", Kind::typeMismatch, path({"days", 1}),
              "Expected to decode Int but found a string instead."},
             {R"({"title":"A","level":"expert"})", Kind::dataCorrupted, path({"level"}),
              "Cannot initialize Level from invalid String value expert"},
             {R"({"enabled":true})", Kind::keyNotFound, {}, "No value associated with key \"title\"."},
         }) {
        auto error = decodingError<Reminder>(c.json);
        EXPECT_EQ(error.kind, c.kind) << c.json;
        EXPECT_EQ(error.codingPath, c.codingPath) << c.json << " -> " << describeCodingPath(error.codingPath);
        EXPECT_EQ(error.debugDescription, c.debugDescription) << c.json;
    }

    // The member is always written, its default included.
    expectRoundTrip(defaults, R"({"days":[1,7],"enabled":true,"level":"intermediate","title":"A"})");
}

TEST(JSONCoding, IntegersMustFitTheirTypeExactly) {
    struct Case {
        const char* json;
        bool fitsInt32;
        bool fitsInt64;
        bool fitsUInt8;
    };
    // The rows stand on both sides of the limits: 255 and 256 for UInt8, 2147483647 and 2147483648
    // for Int32, 9223372036854775807 and its successor for Int64. The value counts, not the
    // spelling: 1.0 and 1e2 are whole numbers and fit, while 1.5 does not.
    for (auto c : std::initializer_list<Case>{
             {"0", true, true, true},
             {"255", true, true, true},
             {"256", true, true, false},
             {"-1", true, true, false},
             {"2147483647", true, true, false},
             {"2147483648", false, true, false},
             {"9223372036854775807", false, true, false},
             {"9223372036854775808", false, false, false},
             {"-9223372036854775809", false, false, false},
             {"1.0", true, true, true},
             {"1e2", true, true, true},
             {"1.5", false, false, false},
             {"-1e300", false, false, false},
         }) {
        EXPECT_EQ(JSONDecoder().decode<std::int32_t>(c.json).has_value(), c.fitsInt32) << c.json;
        EXPECT_EQ(JSONDecoder().decode<std::int64_t>(c.json).has_value(), c.fitsInt64) << c.json;
        EXPECT_EQ(JSONDecoder().decode<std::uint8_t>(c.json).has_value(), c.fitsUInt8) << c.json;
    }
    auto error = decodingError<std::int32_t>("[2147483648]");
    EXPECT_EQ(error.kind, DecodingError::Kind::typeMismatch);  // an array is not an Int32
    // The first element fits, so the error has to come from the second and carry index 1. Its kind
    // is dataCorrupted, as it is a number of the wrong size and not a value of the wrong type.
    error = decodingError<std::vector<std::int32_t>>("[1, 2147483648]");
    EXPECT_EQ(error.kind, DecodingError::Kind::dataCorrupted);
    EXPECT_EQ(error.codingPath, path({1}));
    EXPECT_EQ(error.debugDescription, "Parsed JSON number <2147483648> does not fit in Int32.");
    // Booleans and numbers never stand in for each other.
    EXPECT_FALSE(JSONDecoder().decode<bool>("1").has_value());
    EXPECT_FALSE(JSONDecoder().decode<int>("true").has_value());
    // This is 2^63, a power of two, which a double holds exactly although it is past the signed
    // 64-bit limit.
    EXPECT_EQ(*decoded<double>("9223372036854775808"), 9223372036854775808.0);
}

TEST(JSONCoding, NonFiniteNumbersAndBrokenTextAreRefusedWithThePath) {
    struct Case {
        double value;
        const char* description;
    };
    for (auto c : std::initializer_list<Case>{
             {std::nan(""), "Unable to encode Double.nan directly in JSON."},
             {std::numeric_limits<double>::infinity(), "Unable to encode Double.infinity directly in JSON."},
             {-std::numeric_limits<double>::infinity(), "Unable to encode -Double.infinity directly in JSON."},
         }) {
        // The bad number stands second, after a good one, so the path must run through values to
        // index 1 instead of stopping at the list.
        auto result = JSONEncoder().encode(std::map<std::string, std::vector<double>>{{"values", {1.0, c.value}}});
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().codingPath, path({"values", 1}));
        EXPECT_EQ(result.error().debugDescription, c.description);
        EXPECT_EQ(result.error().asError().code(), 4866);
    }
    // The message names the type that was being encoded, so a float must be reported as Float and
    // not as the Double it could be widened to.
    auto nanFloat = JSONEncoder().encode(std::numeric_limits<float>::quiet_NaN());
    ASSERT_FALSE(nanFloat.has_value());
    EXPECT_EQ(nanFloat.error().debugDescription, "Unable to encode Float.nan directly in JSON.");

    // \xC3 opens a two-byte UTF-8 sequence, and \x28 cannot continue one, so the second text is
    // broken and the path must say index 1.
    auto badText = JSONEncoder().encode(std::vector<std::string>{"ok", "\xC3\x28"});
    ASSERT_FALSE(badText.has_value());
    EXPECT_EQ(badText.error().codingPath, path({1}));

    // A number too large for a double makes the input invalid.
    auto error = decodingError<std::map<std::string, double>>(R"({"x": 1e400})");
    EXPECT_EQ(error.kind, DecodingError::Kind::dataCorrupted);
    ASSERT_TRUE(error.underlyingError.has_value());
    EXPECT_NE(error.underlyingError->localizedDescription().find("1e400"), std::string::npos)
        << error.underlyingError->localizedDescription();
}

TEST(JSONCoding, NonFiniteNumbersAsTextRoundTripWhenAsked) {
    JSONEncoder encoder;
    encoder.nonConformingFloatEncodingStrategy = JSONEncoder::NonConformingFloatEncodingStrategy::convertToText;
    const std::vector<double> values{1.5, std::nan(""), std::numeric_limits<double>::infinity(),
                                     -std::numeric_limits<double>::infinity()};
    auto text = encoder.encodeToString(values);
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(*text, R"([1.5,"NaN","+Infinity","-Infinity"])");

    // Writing and reading the texts are switched on separately. A default decoder refuses what
    // this encoder wrote, so both sides have to choose the strategy.
    EXPECT_FALSE(JSONDecoder().decode<std::vector<double>>(*text).has_value()) << "texts are not numbers by default";
    JSONDecoder decoder;
    decoder.nonConformingFloatDecodingStrategy = JSONDecoder::NonConformingFloatDecodingStrategy::convertFromText;
    auto back = decoder.decode<std::vector<double>>(*text);
    ASSERT_TRUE(back.has_value());
    ASSERT_EQ(back->size(), 4u);
    EXPECT_EQ((*back)[0], 1.5);
    // NaN is not equal to itself, so a plain comparison would fail here even for the right value.
    EXPECT_TRUE(std::isnan((*back)[1]));
    EXPECT_EQ((*back)[2], std::numeric_limits<double>::infinity());
    EXPECT_EQ((*back)[3], -std::numeric_limits<double>::infinity());
    EXPECT_FALSE(decoder.decode<std::vector<double>>(R"(["nan"])").has_value()) << "only the three texts";
    auto single = decoder.decode<float>(R"("-Infinity")");
    ASSERT_TRUE(single.has_value());
    EXPECT_EQ(*single, -std::numeric_limits<float>::infinity());
}

TEST(JSONCoding, DecodingErrorsSayWhatAndWhere) {
    using Kind = DecodingError::Kind;
    struct Case {
        const char* json;
        Kind kind;
        CodingPath codingPath;
        const char* debugDescription;
    };
    const char* good = R"({"name":"A","level":"beginner","sessions":[{"date":1,"duration":2}]})";
    (void)good;
    // In the rows holding a whole record the other members are valid, so the one fault decides the
    // error. A missing key is placed at its parent, so the second session without a duration gives
    // sessions, 1. A bad value is placed at itself, as in sessions, 0, date. Text that is not JSON
    // at all has the empty path, whether it is cut short, empty, not UTF-8 or followed by more
    // text.
    for (const auto& c : std::vector<Case>{
             {R"({"level":"beginner","sessions":[]})", Kind::keyNotFound, {}, "No value associated with key \"name\"."},
             {R"({"name":5,"level":"beginner","sessions":[]})", Kind::typeMismatch, path({"name"}),
              "Expected to decode String but found a number instead."},
             {R"({"name":null,"level":"beginner","sessions":[]})", Kind::valueNotFound, path({"name"}),
              "Expected String value but found null instead."},
             {R"({"name":"A","level":"expert","sessions":[]})", Kind::dataCorrupted, path({"level"}),
              "Cannot initialize Level from invalid String value expert"},
             {R"({"name":"A","level":"beginner","sessions":[{"date":1,"duration":2},{"date":1}]})", Kind::keyNotFound,
              path({"sessions", 1}), "No value associated with key \"duration\"."},
             {R"({"name":"A","level":"beginner","sessions":[{"date":"x","duration":2}]})", Kind::typeMismatch,
              path({"sessions", 0, "date"}), "Expected to decode Date but found a string instead."},
             {R"({"name":"A","level":"beginner","sessions":{}})", Kind::typeMismatch, path({"sessions"}),
              "Expected to decode Array<Any> but found a dictionary instead."},
             {R"({"name":"A","level":"beginner","sessions":null})", Kind::valueNotFound, path({"sessions"}),
              "Cannot get unkeyed decoding container -- found null value instead."},
             {R"({"name":"A","level":"beginner","sessions":[],"avatar":"not a url"})", Kind::dataCorrupted,
              path({"avatar"}), "Invalid URL string."},
             {"[]", Kind::typeMismatch, {}, "Expected to decode Dictionary<String, Any> but found an array instead."},
             {"null", Kind::valueNotFound, {}, "Cannot get keyed decoding container -- found null value instead."},
             {R"({"name":"A")", Kind::dataCorrupted, {}, "The given data was not valid JSON."},
             {"", Kind::dataCorrupted, {}, "The given data was not valid JSON."},
             {"{\"name\":\"\xFF\"}", Kind::dataCorrupted, {}, "The given data was not valid JSON."},
             {R"({"name":"A"} x)", Kind::dataCorrupted, {}, "The given data was not valid JSON."},
         }) {
        auto error = decodingError<Sample::Profile>(c.json);
        EXPECT_EQ(error.kind, c.kind) << c.json;
        EXPECT_EQ(error.codingPath, c.codingPath) << c.json << " -> " << describeCodingPath(error.codingPath);
        EXPECT_EQ(error.debugDescription, c.debugDescription) << c.json;
    }

    // Broken JSON carries the parser's account as its underlying error.
    auto broken = decodingError<Sample::Profile>(R"({"name": tru})");
    ASSERT_TRUE(broken.underlyingError.has_value());
    EXPECT_EQ(broken.underlyingError->code(), 3840);
    EXPECT_NE(broken.underlyingError->localizedDescription().find("column"), std::string::npos);

    // Other containers' errors.
    auto data = decodingError<Data>("\"not base64!\"");
    EXPECT_EQ(data.kind, Kind::dataCorrupted);
    EXPECT_EQ(data.debugDescription, "Encountered Data is not valid Base64.");
    // Level keys use the flat list of keys and values. Three items leave "advanced" without its
    // value, which must be an error and not a dropped entry.
    auto pairs = decodingError<std::map<Sample::Level, int>>(R"(["beginner", 1, "advanced"])");
    EXPECT_EQ(pairs.kind, Kind::dataCorrupted);
    // "1" reads as an integer key and "x" does not, so the path has to name x and not just the
    // dictionary.
    auto intKey = decodingError<std::map<int, int>>(R"({"1": 1, "x": 2})");
    EXPECT_EQ(intKey.codingPath, path({"x"}));
    EXPECT_EQ(intKey.debugDescription, "Expected Int32 key but found String key \"x\" instead.");
    // -1 passes as an int, so this refusal comes from the check in Version::decode, and the path
    // shows that dataCorruptedError added the key.
    auto version = decodingError<Sample::Version>(R"({"v": -1})");
    EXPECT_EQ(version.codingPath, path({"v"}));
    EXPECT_EQ(version.debugDescription, "negative version");
}

TEST(JSONCoding, ErrorsBecomePlatformErrorsThatCanBeCaught) {
    // The path stops at the session, sessions[0], because nothing exists below it to point at. The
    // name that was looked for is kept apart, in the error's key.
    auto error = decodingError<Sample::Profile>(R"({"name":"A","level":"beginner","sessions":[{"date":1}]})");
    EXPECT_EQ(error.description(),
              "Key not found: \"duration\" at sessions[0]: No value associated with key \"duration\".");
    Error platform = error.asError();
    EXPECT_EQ(platform.domain(), "NSCocoaErrorDomain");
    EXPECT_EQ(platform.code(), 4865);
    // The platform error carries the DecodingError as its typed value, so a handler that receives
    // a plain Error can still get at the key and the path.
    ASSERT_NE(platform.as<DecodingError>(), nullptr);
    EXPECT_EQ(platform.as<DecodingError>()->key, CodingKey::key("duration"));
    EXPECT_EQ(decodingError<int>("\"x\"").asError().code(), 4864);
    EXPECT_EQ(describeCodingPath({}), "(root)");
    EXPECT_EQ(CodingKey::index(2).stringValue, "Index 2");
}

TEST(JSONCoding, NestingDeeperThanTheBoundIsAnErrorNotACrash) {
    // nested(2) is [[]], so the outermost array counts as level one. A text of exactly the bound
    // is accepted, and one level more is refused.
    auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    EXPECT_TRUE(JSONSerialization::jsonObject(nested(maximumJSONNestingDepth)).has_value());
    // One depth is just past the bound and the other far past it, where a parser that recursed
    // without counting could run out of stack.
    for (int depth : {maximumJSONNestingDepth + 1, 100000}) {
        auto error = decodingError<AnyJSON>(nested(depth));
        EXPECT_EQ(error.kind, DecodingError::Kind::dataCorrupted);
        ASSERT_TRUE(error.underlyingError.has_value());
        EXPECT_NE(error.underlyingError->localizedDescription().find("Too many nested"), std::string::npos);
        EXPECT_FALSE(JSONSerialization::jsonObject(nested(depth)).has_value());
    }
    // Brackets inside strings do not count.
    EXPECT_TRUE(JSONSerialization::jsonObject("[\"" + std::string(1000, '[') + "\\\"\"]").has_value());

    // Writing refuses a tree built deeper than the bound.
    AnyJSON deep = AnyJSON::Array{};
    // Starts from one array and wraps it bound + 1 times, which gives bound + 2 levels. The move
    // hands the tree over; a copy at each turn would repeat the work for the levels already built.
    for (int i = 0; i < maximumJSONNestingDepth + 1; ++i) deep = AnyJSON(AnyJSON::Array{std::move(deep)});
    EXPECT_FALSE(JSONSerialization::data(deep).has_value());
    EXPECT_FALSE(JSONEncoder().encode(deep).has_value());
}

TEST(JSONCoding, OnlyWhitespaceMayFollowTheValue) {
    using namespace std::string_literals;
    using Counts = std::map<std::string, int>;
    struct Case {
        std::string json;
        bool valid;
    };
    for (const auto& c : std::initializer_list<Case>{
             {"{\"a\":1} \t\r\n"s, true},
             {"{\"a\":1}\0{\"b\":2}"s, false},
             {"{\"a\":1}\0"s, false},
             {"[1,\0 2]"s, false},
             {"\0{\"a\":1}"s, false},
             {"{\"a\":1} {\"b\":2}"s, false},
             {"{\"a\":1}x"s, false},
         }) {
        // Prints the NUL bytes as escapes, so a failure message shows the whole text.
        const auto shown = testing::PrintToString(c.json);
        // The four ways of reading must agree on a row. Allowing fragments widens what the top
        // value may be, not what may stand after it.
        EXPECT_EQ(JSONSerialization::jsonObject(c.json).has_value(), c.valid) << shown;
        EXPECT_EQ(JSONSerialization::jsonObject(c.json, {.fragmentsAllowed = true}).has_value(), c.valid) << shown;
        EXPECT_EQ(JSONDecoder().decode<AnyJSON>(c.json).has_value(), c.valid) << shown;
        EXPECT_EQ(JSONDecoder().decode<Counts>(c.json).has_value(), c.valid) << shown;
    }
    auto error = JSONSerialization::jsonObject("{\"a\":1}\0{\"b\":2}"s).error();
    EXPECT_EQ(error.code(), 3840);
    // {"a":1} takes seven bytes, so the NUL is the eighth: the message counts from 1.
    EXPECT_NE(error.localizedDescription().find("NUL byte at byte 8"), std::string::npos) << error.localizedDescription();
}

TEST(JSONCoding, UnkeyedContainersReportTheirEndAndIndex) {
    // Reads a list by position. Each decode call takes the next element and moves the container
    // on, so the order of the calls is the order in the JSON. Elements left unread, such as
    // "ignored" below, are no error.
    struct Pair {
        int first = 0;
        std::string second;
        static Decoded<Pair> decode(const Decoder& decoder) {
            auto list = decoder.unkeyedContainer();
            if (!list) return tl::unexpected(list.error());
            auto first = list->decode<int>();
            if (!first) return tl::unexpected(first.error());
            auto second = list->decode<std::string>();
            if (!second) return tl::unexpected(second.error());
            return Pair{*first, *second};
        }
    };
    auto pair = JSONDecoder().decode<Pair>(R"([4, "four", "ignored"])");
    ASSERT_TRUE(pair.has_value());
    EXPECT_EQ(pair->first, 4);
    EXPECT_EQ(pair->second, "four");

    auto error = decodingError<Pair>("[4]");
    EXPECT_EQ(error.kind, DecodingError::Kind::valueNotFound);
    // After the 4 was read the container stands at index 1, and that is where the missing text is
    // reported.
    EXPECT_EQ(error.codingPath, path({1}));
    EXPECT_EQ(error.debugDescription, "Unkeyed container is at end.");
}

TEST(JSONCoding, UserInfoReachesEveryValue) {
    JSONDecoder decoder;
    decoder.userInfo["is_decoding_cached_raw_state"] = true;
    auto restored = decoder.decode<std::vector<Sample::Restored>>("[{}, {}]");
    ASSERT_TRUE(restored.has_value());
    // The second element is checked, because the user info must reach values inside the list and
    // not stop at the first.
    EXPECT_TRUE((*restored)[1].fromCache);
    // A new decoder has no user info, so the lookup in Restored::decode reaches the end and the
    // flag stays false.
    auto plain = JSONDecoder().decode<Sample::Restored>("{}");
    EXPECT_FALSE(plain->fromCache);
}

TEST(JSONCoding, PrettyOutputIsIndentedAndSorted) {
    JSONEncoder encoder;
    encoder.outputFormatting.prettyPrinted = true;
    encoder.outputFormatting.sortedKeys = true;
    auto text = encoder.encodeToString(std::map<std::string, std::vector<int>>{{"b", {1}}, {"a", {}}});
    ASSERT_TRUE(text.has_value());
    // The map's a comes first although b was listed first. An empty list stays on one line as [],
    // while a filled one puts each element on a line of its own, two spaces deeper per level.
    EXPECT_EQ(*text, "{\n  \"a\": [],\n  \"b\": [\n    1\n  ]\n}");
}

namespace {

// Writes members out of key order, one of them twice, and fills two nested
// containers in turns.
struct Irregular {
    // list and inner are open at the same time, so an encoder that passed text on as it arrived
    // would mix the two. For zeta the later value has to replace the first instead of adding a
    // second member. The -0.0 must keep its sign. Each write returns early on failure, so an error
    // is not covered by a later success.
    EncodeResult encode(const Encoder& encoder) const {
        auto container = encoder.container();
        if (auto r = container.encode("zeta", std::string("first")); !r) return r;
        auto list = container.nestedUnkeyedContainer("list");
        auto inner = container.nestedContainer("inner");
        if (auto r = list.encode(1); !r) return r;
        if (auto r = inner.encode("b", true); !r) return r;
        if (auto r = list.encodeNil(); !r) return r;
        if (auto r = inner.encode("a", -0.0); !r) return r;
        if (auto r = container.encode("alpha", std::vector<double>{0.1, 1e300, 30.0, 1e-7, -2.5}); !r) return r;
        if (auto r = container.encode("zeta", std::string("last")); !r) return r;
        return container.encodeNil("mid");
    }
};

} // namespace

// The encoder's text is the JSON library's own writing of the same value:
// members in byte order of their names, its number forms and escapes, and
// its indentation.
TEST(JSONCoding, EncodedTextIsTheJSONLibrarysWritingOfTheValue) {
    std::unordered_map<std::string, std::int64_t> manyUnordered;
    for (int i = 0; i < 300; ++i) {
        std::string key = "k";
        // 7919 and 1000 have no common factor, so the 300 numbers differ and no key overwrites
        // another. They jump about, 0, 919, 838, 757 and so on, and vary in length, which puts the
        // byte order of the names to the test.
        key += std::to_string(i * 7919 % 1000);
        manyUnordered[key] = i;
    }
    // Pairs an encoding with the same value as a tree of the JSON library. The encoder is a
    // parameter, so one row can be run both plain and indented.
    struct Case { const char* name; std::function<tl::expected<std::string, EncodingError>(const JSONEncoder&)> encode; nlohmann::json expected; };
    const std::vector<Case> cases = {
        {"members out of order, written twice, nested in turns",
         [](const JSONEncoder& e) { return e.encodeToString(Irregular{}); },
         nlohmann::json::parse(R"({"alpha":[0.1,1e300,30.0,1e-7,-2.5],"inner":{"a":-0.0,"b":true},"list":[1,null],"mid":null,"zeta":"last"})")},
        {"text with escapes and other scripts",
         [](const JSONEncoder& e) {
             // JSON requires escapes for the quote, the backslash and the control bytes below 20,
             // but not for the slash, 7f or the UTF-8 sequences. Comparing with the library pins
             // which form is chosen where JSON leaves it open.
             return e.encodeToString(std::map<std::string, std::string>{{"q\"\\/", "line\nbreak\ttab\x01\x1f\x7f"}, {"\xc3\xa9t\xc3\xa9", "\xe2\x98\x83"}});
         },
         nlohmann::json{{"q\"\\/", "line\nbreak\ttab\x01\x1f\x7f"}, {"\xc3\xa9t\xc3\xa9", "\xe2\x98\x83"}}},
        {"integer limits and empty containers",
         [](const JSONEncoder& e) {
             return e.encodeToString(std::map<std::string, std::vector<std::int64_t>>{
                 {"max", {std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::min()}}, {"none", {}}});
         },
         nlohmann::json{{"max", {std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::min()}}, {"none", nlohmann::json::array()}}},
        {"many members in no order",
         [&](const JSONEncoder& e) { return e.encodeToString(manyUnordered); },
         nlohmann::json(manyUnordered)},
        {"unsigned beyond the signed range", [](const JSONEncoder& e) { return e.encodeToString(std::vector<std::uint64_t>{18446744073709551615ull}); },
         nlohmann::json::array({18446744073709551615ull})},
    };
    for (bool pretty : {false, true}) {
        JSONEncoder encoder;
        encoder.outputFormatting.prettyPrinted = pretty;
        for (const auto& c : cases) {
            auto text = c.encode(encoder);
            ASSERT_TRUE(text.has_value()) << c.name;
            // dump takes the indentation, and -1 means one line without spaces, which is the form
            // the encoder writes when prettyPrinted is off.
            EXPECT_EQ(*text, c.expected.dump(pretty ? 2 : -1)) << c.name << (pretty ? " (indented)" : "");
        }
    }
    // The same bytes as data.
    EXPECT_EQ(JSONEncoder().encode(Irregular{})->toString(), *JSONEncoder().encodeToString(Irregular{}));
}

// Encoders on several threads at once, one after the other on each, each get
// their own value's text.
TEST(JSONCoding, EncodingsOnManyThreadsEachWriteTheirOwnValue) {
    std::vector<std::thread> threads;
    // The threads count their mismatches here, and the single check runs after they have been
    // joined. The counter is atomic because four threads may raise it at once.
    std::atomic<int> wrong{0};
    // t is captured by value, because the loop changes it while the threads run. wrong is captured
    // by reference and outlives them, since they are joined before the test ends.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t, &wrong] {
            for (int round = 0; round < 40; ++round) {
                std::map<std::string, std::vector<std::int64_t>> value;
                for (int k = 0; k < 300; ++k) {
                    std::string key = "key";
                    // k stays below 300, so the threads' names do not meet: thread 2 writes
                    // key2000 to key2299. Text that slipped over from another thread would
                    // therefore spoil the comparison.
                    key += std::to_string(t * 1000 + k);
                    value[key] = {t, round, k};
                }
                const auto text = JSONEncoder().encodeToString(value);
                if (!text || *text != nlohmann::json(value).dump()) wrong++;
            }
        });
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST(JSONSerialization, ReadsAndWritesAnyValueWithFragmentsWhenAllowed) {
    auto object = JSONSerialization::jsonObject(R"({"a":[1,2.5,"x",true,null,{}],"b":9223372036854775808})");
    ASSERT_TRUE(object.has_value());
    const auto& members = *object->objectValue();
    const auto& list = *members.at("a").arrayValue();
    EXPECT_EQ(list[0], AnyJSON(1));
    EXPECT_EQ(list[1], AnyJSON(2.5));
    EXPECT_EQ(list[2], AnyJSON("x"));
    EXPECT_EQ(list[3], AnyJSON(true));
    EXPECT_TRUE(list[4].isNull());
    EXPECT_EQ(list[5], AnyJSON(AnyJSON::Object{}));
    // This is 2^63, one past the signed 64-bit limit, and the tree holds it as a double. That is
    // why the text written further down says 9.223372036854776e+18 and not the digits that were
    // read.
    EXPECT_EQ(members.at("b"), AnyJSON(9223372036854775808.0));
    // The tree keeps whole and floating numbers apart, so 1 and 1.0 are different values although
    // they are numerically equal.
    EXPECT_NE(AnyJSON(1), AnyJSON(1.0));

    struct Case {
        const char* json;
        bool withoutFragments;
        bool withFragments;
    };
    // A fragment is a top value that is neither an array nor an object. The texts that are broken
    // in themselves stay refused with the option on.
    for (auto c : std::initializer_list<Case>{
             {"\"text\"", false, true},
             {"12", false, true},
             {"null", false, true},
             {"[]", true, true},
             {"{}", true, true},
             {"", false, false},
             {"[1,]", false, false},
             {"{\"a\" 1}", false, false},
             {"[\"\xED\xA0\x80\"]", false, false},  // an encoded surrogate is not UTF-8
         }) {
        EXPECT_EQ(JSONSerialization::jsonObject(c.json).has_value(), c.withoutFragments) << c.json;
        EXPECT_EQ(JSONSerialization::jsonObject(c.json, {.fragmentsAllowed = true}).has_value(), c.withFragments) << c.json;
    }
    auto error = JSONSerialization::jsonObject("[1,]").error();
    EXPECT_EQ(error.domain(), "NSCocoaErrorDomain");
    EXPECT_EQ(error.code(), 3840);

    EXPECT_EQ(JSONSerialization::string(*object).value(), R"({"a":[1,2.5,"x",true,null,{}],"b":9.223372036854776e+18})");
    EXPECT_FALSE(JSONSerialization::string(AnyJSON("x")).has_value());
    EXPECT_EQ(JSONSerialization::string(AnyJSON("x"), {.fragmentsAllowed = true}).value(), "\"x\"");
    EXPECT_FALSE(JSONSerialization::isValidJSONObject(AnyJSON(1)));
    // The shape is right, but NaN has no JSON form, so the check has to look at the values inside
    // as well.
    EXPECT_FALSE(JSONSerialization::isValidJSONObject(AnyJSON::Array{AnyJSON(std::nan(""))}));
    EXPECT_TRUE(JSONSerialization::isValidJSONObject(AnyJSON::Array{AnyJSON(1.5)}));
    auto nan = JSONSerialization::data(AnyJSON::Array{AnyJSON(std::nan(""))});
    ASSERT_FALSE(nan.has_value());
    EXPECT_EQ(nan.error().localizedDescription(), "Invalid number value (NaN) in JSON write");
}

TEST(JSONSerialization, AnyValuesTravelInsideCodedRecords) {
    // A raw object decoded through the coder and written back is unchanged.
    const char* json = R"({"state":{"list":[1,"a",null],"n":-2.5,"nested":{"t":true}}})";
    // The names in the input already stand in byte order, list, n, nested. The encoder writes them
    // in that order, so the output can be compared with the input as text.
    auto raw = JSONDecoder().decode<std::map<std::string, AnyJSON>>(json);
    ASSERT_TRUE(raw.has_value());
    EXPECT_EQ(encoded(*raw), json);
}

TEST(TypeName, PlainNamesWithGenericArgumentsInAngleBrackets) {
    // The names leave out the namespace and use the platform's words, so std::int64_t is Int while
    // int is Int32. The same words stand in the coders' messages checked above, such as the one
    // ending in "does not fit in Int32."
    EXPECT_EQ(typeName<UUID>(), "UUID");
    EXPECT_EQ(typeName<Sample::Level>(), "Level");
    EXPECT_EQ(typeName<std::string>(), "String");
    EXPECT_EQ(typeName<std::int64_t>(), "Int");
    EXPECT_EQ(typeName<std::vector<std::optional<double>>>(), "Array<Optional<Double>>");
    // The extra parentheses keep the comma between the template arguments from being read as a
    // comma between the macro's arguments.
    EXPECT_EQ((typeName<std::map<std::string, Sample::Profile>>()), "Dictionary<String, Profile>");
    EXPECT_EQ(typeName<std::set<int>>(), "Set<Int32>");
}

namespace {
// Only ever written (a request body part, say).
struct WriteOnly {
    int value = 0;
    // Writes the bare number without a container, so the envelope holds 4 itself and not an object
    // around it.
    EncodeResult encode(const Encoder& encoder) const { return encoder.encodeSigned(value); }
};
struct Envelope {
    WriteOnly body;
    // The list compiles although WriteOnly has no decode. What is missing shows when a value is
    // decoded, not when the key is declared.
    static const CodingKeys<Envelope>& codingKeys() {
        static const CodingKeys<Envelope> keys{{"body", &Envelope::body}};
        return keys;
    }
};
} // namespace

TEST(JSONCodingDeathTest, AListedMemberCodedTheWayItCannotBeStops) {
    // Encoding goes first, to show that the same key list works in the direction its member
    // supports.
    EXPECT_EQ(JSONEncoder().encodeToString(Envelope{{4}}).value(), R"({"body":4})");
    // The JSON is the very text encoded above, so the obstacle lies in the type and not in the
    // input. It ends in a fatal stop that names the member and its record, not in a DecodingError
    // the caller could handle.
    ZAVE_EXPECT_FATAL((void)JSONDecoder().decode<Envelope>(R"({"body":4})"),
                      "The member \"body\" of Envelope cannot be decoded");
}
