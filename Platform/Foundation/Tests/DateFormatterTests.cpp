/*
 * Checks that fixed date patterns are written and read the same way whatever the machine's zone
 * and locale, and that reading accepts only a complete match. The two table tests repeat their
 * cases under each environment in `elsewhere` while passing UTC and the POSIX locale explicitly.
 * The remaining tests cover the millisecond round trip, changes to a formatter's settings, its
 * defaults from the environment, and use of one formatter by several threads.
 */
#include "Platform/Foundation/Values/DateFormatter.hpp"

#include "Platform/Foundation/Tests/ScopedEnvironment.hpp"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using Foundation::Date;
using Foundation::DateFormatter;
using Foundation::Locale;
using Foundation::TimeZone;

namespace {
// The quotes make T a literal character rather than a pattern letter. Z writes the offset as
// "+0000".
constexpr const char* seconds = "yyyy-MM-dd'T'HH:mm:ssZ";
constexpr const char* milliseconds = "yyyy-MM-dd'T'HH:mm:ss.SSSZ";
constexpr const char* day = "yyyy-MM-dd";

// 2021-03-04T05:06:07Z
constexpr double march4Seconds = 636527167;

// A machine elsewhere: another zone and a locale with its own digits and calendar.
const std::initializer_list<std::pair<const char*, const char*>> elsewhere[] = {
    {{"TZ", "UTC"}, {"LANG", "C"}, {"LC_ALL", nullptr}, {"LC_TIME", nullptr}},
    {{"TZ", "Asia/Kolkata"}, {"LANG", "ar_EG.UTF-8"}, {"LC_ALL", nullptr}, {"LC_TIME", nullptr}},
    {{"TZ", "America/Los_Angeles"}, {"LANG", "th_TH.UTF-8"}, {"LC_ALL", "th_TH.UTF-8"}, {"LC_TIME", nullptr}},
};
} // namespace

TEST(DateFormatter, WritesFixedPatternsInUTCWhateverTheMachine) {
    struct Case {
        const char* pattern;
        double sinceReference;
        const char* text;
    };
    // Fractions are cut, never rounded up: 7.999 s still prints second 07, and .9995 prints .999.
    // Before the 2001 reference date the cut still goes towards the earlier time, so half a second
    // before 1970 prints 23:59:59.500. The year 2000 had 31622400 seconds, so one more than that
    // before the reference is the last second of 1999.
    const Case cases[] = {
        {seconds, march4Seconds, "2021-03-04T05:06:07+0000"},
        {seconds, march4Seconds + 0.999, "2021-03-04T05:06:07+0000"},
        {milliseconds, march4Seconds + 0.123, "2021-03-04T05:06:07.123+0000"},
        {milliseconds, march4Seconds + 0.9995, "2021-03-04T05:06:07.999+0000"},
        {milliseconds, march4Seconds, "2021-03-04T05:06:07.000+0000"},
        {milliseconds, -978307200.5, "1969-12-31T23:59:59.500+0000"},
        {seconds, 0, "2001-01-01T00:00:00+0000"},
        {seconds, -31622401, "1999-12-31T23:59:59+0000"},
        {seconds, 3124137600, "2100-01-01T00:00:00+0000"},
        {day, march4Seconds, "2021-03-04"},
        {day, march4Seconds + 18 * 3600 + 53 * 60 + 52.999, "2021-03-04"},
    };
    for (const auto& environment : elsewhere) {
        ScopedEnvironment scope(environment);
        for (const auto& c : cases) {
            // Made inside the scope, so that a formatter which took anything from TZ or LANG would
            // give a different text here.
            DateFormatter formatter(c.pattern, TimeZone::utc(), Locale::posix());
            EXPECT_EQ(formatter.string(Date::timeIntervalSinceReferenceDate(c.sinceReference)), c.text)
                << c.pattern << " " << c.sinceReference << " under LANG=" << std::getenv("LANG");
        }
    }
}

TEST(DateFormatter, ReadsOnlyWholeTextsOfThePattern) {
    struct Case {
        const char* pattern;
        const char* text;
        std::optional<double> sinceReference;
    };
    // The offset in the text is subtracted to reach UTC: 07:06:07 at +0200 and 03:36:07 at -0130
    // are both 05:06:07. Fields out of range are refused rather than carried over as Calendar
    // does, so 29 February passes for 2020 but not for 2021. Spaces are refused wherever the
    // pattern has none, including the no-break and narrow no-break spaces; the literal with the
    // latter is split so that "07" is not read as part of the hex escape.
    const Case cases[] = {
        {seconds, "2021-03-04T05:06:07+0000", march4Seconds},
        {seconds, "2021-03-04T07:06:07+0200", march4Seconds},
        {seconds, "2021-03-04T03:36:07-0130", march4Seconds},
        {seconds, "2020-02-29T00:00:00+0000", 604627200},
        // Other zone forms of the pattern letter Z are read as well.
        {seconds, "2021-03-04T05:06:07Z", march4Seconds},
        {seconds, "2021-03-04T07:06:07+02:00", march4Seconds},
        {milliseconds, "2021-03-04T05:06:07.123+0000", march4Seconds + 0.123},
        {milliseconds, "2021-03-04T05:06:07.000+0000", march4Seconds},
        {day, "2021-03-04", march4Seconds - (5 * 3600 + 6 * 60 + 7)},
        // The seconds pattern does not read milliseconds, nor the reverse.
        {seconds, "2021-03-04T05:06:07.123+0000", std::nullopt},
        {milliseconds, "2021-03-04T05:06:07+0000", std::nullopt},
        // Out-of-range fields, missing zone, extra or missing text.
        {seconds, "2021-13-45T99:00:00+0000", std::nullopt},
        {seconds, "2021-02-29T00:00:00+0000", std::nullopt},
        {seconds, "2021-03-04T24:00:00+0000", std::nullopt},
        {seconds, "2021-03-04T05:06:07", std::nullopt},
        {seconds, "2021-03-04T05:06:07+0000 ", std::nullopt},
        {seconds, " 2021-03-04T05:06:07+0000", std::nullopt},
        {seconds, "2021-03-04 05:06:07+0000", std::nullopt},
        {seconds, "2021-03- 4T05:06:07+0000", std::nullopt},
        {seconds, "2021-03-04T05:06: 7+0000", std::nullopt},
        {seconds, "2021-03-04T05:06:07 +0000", std::nullopt},
        {seconds, "+2021-03-04T05:06:07+0000", std::nullopt},
        {seconds, "\t2021-03-04T05:06:07+0000", std::nullopt},
        {seconds, "2021-03-04T05:06:07\xc2\xa0+0000", std::nullopt},
        {seconds, "2021-03-04T05:06:\xe2\x80\xaf" "07+0000", std::nullopt},
        {seconds, "123", std::nullopt},
        {seconds, "T2021", std::nullopt},
        {seconds, "", std::nullopt},
        {day, "2021-03-04T05:06:07+0000", std::nullopt},
        {day, "2021-3-4x", std::nullopt},
    };
    for (const auto& environment : elsewhere) {
        ScopedEnvironment scope(environment);
        for (const auto& c : cases) {
            DateFormatter formatter(c.pattern, TimeZone::utc(), Locale::posix());
            auto date = formatter.date(c.text);
            // An expected refusal ends the round here, since there is no date to compare below.
            if (!c.sinceReference) {
                EXPECT_FALSE(date) << c.pattern << " read \"" << c.text << "\" as " << date->description();
                continue;
            }
            ASSERT_TRUE(date) << c.pattern << " did not read \"" << c.text << "\"";
            // A fraction such as .123 has no exact binary form, hence a tolerance, one thousand
            // times finer than a millisecond.
            EXPECT_NEAR(date->timeIntervalSinceReferenceDate(), *c.sinceReference, 1e-6) << c.text;
        }
    }
}

// Reading gives the double nearest to the written time, which can lie slightly below the
// millisecond. Since writing cuts instead of rounding, a plain cut could turn .123 into .122;
// running through all 1000 values shows that this does not happen.
TEST(DateFormatter, MillisecondTextsSurviveARoundTrip) {
    DateFormatter formatter(milliseconds, TimeZone::utc(), Locale::posix());
    for (int ms = 0; ms < 1000; ++ms) {
        char text[64];
        std::snprintf(text, sizeof text, "2021-03-04T05:06:07.%03d+0000", ms);
        auto date = formatter.date(text);
        ASSERT_TRUE(date) << text;
        EXPECT_EQ(formatter.string(*date), text);
    }
}

// One formatter is changed and used in turn, so each setter has to take effect even after earlier
// texts were written or read with the old settings.
TEST(DateFormatter, ZoneAndLocaleSettingsApply) {
    DateFormatter formatter;
    formatter.setDateFormat(seconds);
    formatter.setLocale(Locale::posix());
    formatter.setTimeZone(*TimeZone::identifier("Asia/Tokyo"));
    EXPECT_EQ(formatter.dateFormat(), seconds);
    EXPECT_EQ(formatter.timeZone().identifier(), "Asia/Tokyo");
    EXPECT_EQ(formatter.string(Date::timeIntervalSinceReferenceDate(march4Seconds)), "2021-03-04T14:06:07+0900");

    // A zone-less pattern reads in the formatter's zone.
    formatter.setDateFormat("yyyy-MM-dd HH:mm");
    // The pattern has no seconds, so they are read as zero: 14:06:00 in Tokyo is 05:06:00 UTC,
    // seven seconds before march4Seconds.
    EXPECT_EQ(formatter.date("2021-03-04 14:06"), Date::timeIntervalSinceReferenceDate(march4Seconds - 7));

    // People's locales write their own words and digits: why machine texts need POSIX.
    formatter.setDateFormat("MMMM");
    formatter.setLocale(Locale("fr_FR"));
    EXPECT_EQ(formatter.string(Date::timeIntervalSinceReferenceDate(march4Seconds)), "mars");
    formatter.setDateFormat("yyyy");
    formatter.setLocale(Locale("ar_EG"));
    // Only requires something other than the ASCII digits, without fixing which digits the locale
    // data supplies.
    EXPECT_NE(formatter.string(Date::timeIntervalSinceReferenceDate(march4Seconds)), "2021");
}

TEST(DateFormatter, DefaultsFollowTheMachine) {
    ScopedEnvironment scope({{"TZ", "Europe/Paris"}, {"LANG", "fr_FR.UTF-8"}, {"LC_ALL", nullptr}, {"LC_TIME", nullptr}});
    DateFormatter formatter;
    EXPECT_EQ(formatter.timeZone().identifier(), "Europe/Paris");
    // The encoding suffix ".UTF-8" is not part of the locale identifier.
    EXPECT_EQ(formatter.locale().identifier(), "fr_FR");
    EXPECT_EQ(formatter.dateFormat(), "");
}

TEST(DateFormatter, SharedFormatterServesManyThreads) {
    DateFormatter formatter(milliseconds, TimeZone::utc(), Locale::posix());
    std::vector<std::thread> threads;
    // Each thread counts in its own element, so the counters need no lock, and the results are
    // checked on the main thread after the joins.
    std::vector<int> failures(8, 0);
    for (int t = 0; t < 8; ++t) {
        // `t` is captured by value because the loop goes on changing it while the threads run; the
        // rest is captured by reference and outlives them thanks to the joins.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                // A quarter of a second is exact in binary and a whole number of milliseconds, so
                // the round trip can be compared with plain equality. The threads work 1000 s
                // apart over 200 s each, so no two use the same date and a mix-up between them
                // would show as a failure.
                Date date = Date::timeIntervalSinceReferenceDate(march4Seconds + t * 1000 + i + 0.25);
                auto back = formatter.date(formatter.string(date));
                if (!back || *back != date) ++failures[t];
            }
        });
    }
    for (auto& thread : threads) thread.join();
    for (int t = 0; t < 8; ++t) EXPECT_EQ(failures[t], 0) << "thread " << t;
}
