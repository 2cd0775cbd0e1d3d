/*
 * Checks values that are written as one JSON text or number: a version in three parts, a calendar
 * day, and a field that falls back to a default. Tables pair inputs with expected results, and the
 * encode and decode helpers carry values through JSON, often inside a one-element array. The day
 * test changes the time zone and locale of the whole process for each case, so it must put them
 * back and must not run beside threads that read the environment.
 */
#include "Mivell/Sources/Common/Utilities/DecodableDefault.hpp"
#include "Mivell/Sources/Common/Utilities/SemanticVersion.hpp"
#include "Mivell/Sources/Common/Utilities/StringCodableDate.hpp"
#include "Platform/Foundation/Coding/JSONDecoder.hpp"
#include "Platform/Foundation/Coding/JSONEncoder.hpp"
#include "Platform/Foundation/Values/TimeZone.hpp"
#include "Tools/TestSupport/Coding.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>

using Mivell::SemanticVersion;
using Mivell::StringCodableDate;

namespace {

// Sets the device's time zone and locale for as long as it lives.
class DeviceSettings {
public:
    // LC_ALL overrides LANG, so both are set to keep them in agreement. tzset has to come after TZ
    // changes, or the C library may go on using the old zone.
    DeviceSettings(const char* zone, const char* locale) {
        remember("TZ", zone);
        remember("LC_ALL", locale);
        remember("LANG", locale);
        tzset();
    }
    // A variable that was unset is removed rather than set to an empty text, because an empty TZ
    // does not mean the same as no TZ. The last tzset makes the restored zone take effect.
    ~DeviceSettings() {
        for (auto& [name, value] : saved_) {
            if (value) setenv(name, value->c_str(), 1);
            else unsetenv(name);
        }
        tzset();
    }

private:
    // Copies the old value before calling setenv, since the pointer from getenv may no longer be
    // valid after the environment changes.
    void remember(const char* name, const char* value) {
        const char* old = std::getenv(name);
        saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
        setenv(name, value, 1);
    }
    // Names are kept as bare pointers, so they must outlive the object, as literals do. Each name
    // may be remembered only once: restoring runs front to back, and a second entry would put back
    // the value set here.
    std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

using TestSupport::decode;
using TestSupport::encode;

} // namespace

TEST(SemanticVersion, ParsesEachPartAndReadsBadPartsAsZero) {
    struct Case { const char* text; std::int64_t major, minor, patch; const char* description; };
    // Each part must be a whole signed 64-bit number or it counts as 0: "3a" gives 0, not 3, and
    // 9223372036854775808, one above the maximum, gives 0 as well. An empty part keeps its place,
    // so "1..3" is 1.0.3. Missing parts are 0 and a fourth part is ignored.
    for (const Case& c : std::initializer_list<Case>{
             {"2.10.3", 2, 10, 3, "2.10.3"},
             {"0.0.0", 0, 0, 0, "0.0.0"},
             {"2.x.3", 2, 0, 3, "2.0.3"},
             {"1.2.3.4", 1, 2, 3, "1.2.3"},
             {"-1.2.3", -1, 2, 3, "-1.2.3"},
             {"+4.5.6", 4, 5, 6, "4.5.6"},
             {"1..3", 1, 0, 3, "1.0.3"},
             {"+-1.2.3", 0, 2, 3, "0.2.3"},
             {"-.+.7", 0, 0, 7, "0.0.7"},
             {" 1.2.3", 0, 2, 3, "0.2.3"},
             {"1.2.3a", 1, 2, 0, "1.2.0"},
             {"9223372036854775807.9223372036854775808.1", 9223372036854775807, 0, 1, "9223372036854775807.0.1"},
             {"1.2", 1, 2, 0, "1.2.0"},
             {"", 0, 0, 0, "0.0.0"},
         }) {
        const SemanticVersion version(c.text);
        EXPECT_EQ(version, SemanticVersion(c.major, c.minor, c.patch)) << c.text;
        // The description is built from the numbers, not kept from the input: "+4.5.6" comes back
        // without its sign and "1.2" gains a third part.
        EXPECT_EQ(version.description(), c.description) << c.text;
    }
}

TEST(SemanticVersion, OrdersPartByPart) {
    struct Case { const char* lower; const char* higher; };
    // Comparing texts would get some pairs wrong: in "1.2.3" and "1.10.0" the character 2 sorts
    // after 1, yet 2 is less than 10. The first part that differs decides, so -1.5.5 lies below
    // 0.0.0 although its other parts are larger.
    for (const Case& c : std::initializer_list<Case>{{"1.2.3", "1.10.0"}, {"1.9.9", "1.10.0"}, {"0.0.0", "0.0.1"},
                                                     {"-1.5.5", "0.0.0"}, {"1.99.99", "2.0.0"}, {"3.0.9", "3.1.0"}}) {
        const SemanticVersion lower(c.lower), higher(c.higher);
        EXPECT_LT(lower, higher) << c.lower << " < " << c.higher;
        EXPECT_LE(lower, higher);
        EXPECT_GT(higher, lower);
        EXPECT_GE(higher, lower);
        EXPECT_NE(lower, higher);
    }
    EXPECT_EQ(SemanticVersion("3.0.0"), SemanticVersion(3, 0, 0));
    EXPECT_EQ(SemanticVersion::zero(), SemanticVersion(0, 0, 0));
    // Compares addresses: zero() returns a reference to one shared object, not a new value at each
    // call.
    EXPECT_EQ(&SemanticVersion::zero(), &SemanticVersion::zero());
}

TEST(SemanticVersion, CodesAsOneText) {
    EXPECT_EQ(encode(std::vector<SemanticVersion>{{1, 2, 3}}), R"(["1.2.3"])");
    // A bad part inside a text is no decoding error, so "4.x" becomes 4.0.0. Only a JSON value of
    // the wrong type fails, as the number below does.
    auto decoded = decode<std::vector<SemanticVersion>>(R"(["1.2.3","4.x"])");
    ASSERT_TRUE(decoded) << decoded.error().description();
    EXPECT_EQ(*decoded, (std::vector<SemanticVersion>{{1, 2, 3}, {4, 0, 0}}));
    auto number = decode<std::vector<SemanticVersion>>("[123]");
    ASSERT_FALSE(number);
    EXPECT_EQ(number.error().kind, Foundation::DecodingError::Kind::typeMismatch);
}

TEST(StringCodableDate, ReadsGregorianDaysAtTheDeviceZonesMidnightWhateverTheLocale) {
    struct Case { const char* zone; const char* locale; };
    // The zones reach from 11 hours behind UTC (Pago Pago) to 14 hours ahead (Kiritimati). Some
    // locales count years differently: in the Thai Buddhist calendar 2023 is 2566, and that must
    // affect neither reading nor writing.
    for (const Case& c : std::initializer_list<Case>{{"UTC", "C"},
                                                     {"Asia/Tokyo", "th_TH.UTF-8"},
                                                     {"America/Los_Angeles", "ar_EG.UTF-8"},
                                                     {"Pacific/Kiritimati", "fa_IR.UTF-8"},
                                                     {"Pacific/Pago_Pago", "th_TH.UTF-8"},
                                                     {"Europe/Paris", "ja_JP.UTF-8"}}) {
        DeviceSettings device(c.zone, c.locale);
        // Includes a leap day and 2023-03-26, when Paris moves its clocks forward and the day has
        // only 23 hours.
        for (const char* day : {"2023-03-02", "2024-02-29", "2023-03-26", "1999-12-31"}) {
            auto decoded = decode<std::vector<StringCodableDate>>(std::string("[\"") + day + "\"]");
            ASSERT_TRUE(decoded) << c.zone << " " << day;
            const Foundation::Date start = decoded->front().wrappedValue;
            // Uses the offset valid at that moment, not today's, to get local clock time; midnight
            // is then a whole multiple of 86400. In Tokyo the day starts at 15:00 UTC the day
            // before: 54000 + 32400 = 86400, remainder 0.
            const double local = start.timeIntervalSince1970() + Foundation::TimeZone::current().secondsFromGMT(start);
            EXPECT_EQ(std::fmod(local, 86400.0), 0.0) << c.zone << " " << day << ": not the start of the day";
            EXPECT_EQ(encode(*decoded), std::string("[\"") + day + "\"]") << c.zone;

            // A time late in the same day writes that day and reads back its start.
            const StringCodableDate lateInTheDay(Foundation::Date::timeIntervalSince1970(start.timeIntervalSince1970() + 23.5 * 3600 - 3600));
            auto again = decode<std::vector<StringCodableDate>>(encode(std::vector<StringCodableDate>{lateInTheDay}));
            ASSERT_TRUE(again);
            EXPECT_EQ(again->front(), decoded->front()) << c.zone << " " << day;
        }
    }
}

TEST(StringCodableDate, RefusesOtherTextsWithTheFormatMessage) {
    // Digits must fill their fixed widths, nothing may follow the day, and the day must exist:
    // 2023-02-30 is refused instead of rolling over into March.
    for (const char* text : {"02/03/2023", "", "2023-2-3", "2023-02-30", "2023-13-01", "23-03-02", "2023-03-02T10:00"}) {
        auto decoded = decode<StringCodableDate>(std::string("\"") + text + "\"");
        ASSERT_FALSE(decoded) << text;
        EXPECT_EQ(decoded.error().kind, Foundation::DecodingError::Kind::dataCorrupted) << text;
        // The message ends with the refused text itself, so for the empty text it stops after the
        // colon and space.
        EXPECT_EQ(decoded.error().debugDescription, std::string("Date should be in `yyyy-MM-dd` format: ") + text);
        EXPECT_TRUE(decoded.error().codingPath.empty());
        EXPECT_FALSE(decoded.error().underlyingError);
    }
    // An unquoted number fails on its JSON type before the day format matters, hence the different
    // kind of error.
    EXPECT_EQ(decode<StringCodableDate>("20230302").error().kind, Foundation::DecodingError::Kind::typeMismatch);
}

namespace {

// Supplies both the type and the fallback for the wrapper: Value says what to read, defaultValue
// what to use when that cannot be read.
struct FortyTwo {
    using Value = int;
    static int defaultValue() { return 42; }
};

struct Holder {
    Mivell::DecodableDefault::Wrapper<FortyTwo> value;

    Foundation::EncodeResult encode(const Foundation::Encoder& encoder) const {
        return encoder.container().encode("value", value);
    }
    // Fails if the JSON is no object, because then there is no container to look in. A missing or
    // malformed "value" does not fail, since the lookup below turns it into the default.
    static Foundation::Decoded<Holder> decode(const Foundation::Decoder& decoder) {
        auto container = decoder.container();
        if (!container) return tl::unexpected(std::move(container.error()));
        // Looks the key up through the container, so it can still answer when the key is absent
        // and there is no value to decode.
        auto value = Mivell::DecodableDefault::decode<FortyTwo>(*container, "value");
        if (!value) return tl::unexpected(std::move(value.error()));
        return Holder{*value};
    }
};

} // namespace

TEST(DecodableDefault, MissingNullAndMalformedValuesGiveTheDefault) {
    struct Case { const char* json; int expected; };
    // A value that does not fit is replaced as a whole, not converted: 7.5 gives 42, not 7, and an
    // array holding 7 gives 42 too.
    for (const Case& c : std::initializer_list<Case>{{"{}", 42},
                                                     {R"({"value":null})", 42},
                                                     {R"({"value":"seven"})", 42},
                                                     {R"({"value":[7]})", 42},
                                                     {R"({"value":7.5})", 42},
                                                     {R"({"value":7})", 7},
                                                     {R"({"other":7})", 42}}) {
        auto holder = decode<Holder>(c.json);
        ASSERT_TRUE(holder) << c.json;
        EXPECT_EQ(holder->value.wrappedValue, c.expected) << c.json;
    }
    // Only a holder that is no object at all fails.
    EXPECT_FALSE(decode<Holder>("[]"));
}

TEST(DecodableDefault, WritesItsValueExplicitlySoItReadsBack) {
    // A holder made without a value already carries 42, and the default is written out instead of
    // being left away.
    EXPECT_EQ(encode(Holder{}), R"({"value":42})");
    Holder seven{7};
    EXPECT_EQ(encode(seven), R"({"value":7})");
    auto back = decode<Holder>(encode(seven));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->value, seven.value);
}
