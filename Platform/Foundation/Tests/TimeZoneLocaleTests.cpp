/*
 * Checks time zone lookup, fixed offsets and the current zone and locale, the last two steered
 * through environment variables. ScopedEnvironment sets the variables for one block, and the code
 * must give a fresh answer at each call, both while the block is open and after it has closed. Two
 * fixed instants, half a year apart, show whether daylight saving is applied.
 */
#include "Platform/Foundation/Values/DateFormatter.hpp"
#include "Platform/Foundation/Values/Locale.hpp"
#include "Platform/Foundation/Values/TimeZone.hpp"

#include "Platform/Foundation/Tests/ScopedEnvironment.hpp"

#include <gtest/gtest.h>

#include <latch>
#include <string>
#include <thread>
#include <vector>

using Foundation::Date;
using Foundation::DateFormatter;
using Foundation::Locale;
using Foundation::TimeZone;

namespace {
// 2021-01-15T12:00:00Z and 2021-07-15T12:00:00Z
const Date winter = Date::timeIntervalSince1970(1610712000);
// The names follow the northern hemisphere, so Sydney has its daylight saving time at the winter
// instant.
const Date summer = Date::timeIntervalSince1970(1626350400);
} // namespace

TEST(TimeZone, OffsetsFollowTheZoneRules) {
    struct Case {
        const char* identifier;
        int winterOffset;
        int summerOffset;
    };
    // Offsets are seconds east of GMT: New York is at -5 h in January and -4 h in July, Sydney at
    // 11 h and then 10 h, and Kolkata stays at 5 h 30 min.
    for (auto c : std::initializer_list<Case>{{"UTC", 0, 0},
                                              {"Europe/Paris", 3600, 7200},
                                              {"America/New_York", -18000, -14400},
                                              {"Asia/Kolkata", 19800, 19800},
                                              {"Australia/Sydney", 39600, 36000}}) {
        auto zone = TimeZone::identifier(c.identifier);
        // The zone is dereferenced on the next lines, so a failed lookup has to end the test here.
        ASSERT_TRUE(zone) << c.identifier;
        EXPECT_EQ(zone->identifier(), c.identifier);
        EXPECT_EQ(zone->secondsFromGMT(winter), c.winterOffset) << c.identifier;
        EXPECT_EQ(zone->secondsFromGMT(summer), c.summerOffset) << c.identifier;
    }
    EXPECT_TRUE(TimeZone::identifier("Europe/Paris")->isDaylightSavingTime(summer));
    EXPECT_FALSE(TimeZone::identifier("Europe/Paris")->isDaylightSavingTime(winter));
    for (const char* bad : {"", "Not/AZone", "Europe/Pariss"}) EXPECT_FALSE(TimeZone::identifier(bad)) << bad;
}

TEST(TimeZone, FixedOffsets) {
    auto plus = TimeZone::secondsFromGMT(5400);
    ASSERT_TRUE(plus);
    // 5400 seconds are 1 h 30 min, written as hours and minutes with two digits each.
    EXPECT_EQ(plus->identifier(), "GMT+0130");
    EXPECT_EQ(plus->secondsFromGMT(summer), 5400);
    EXPECT_EQ(TimeZone::secondsFromGMT(-5 * 3600)->identifier(), "GMT-0500");
    EXPECT_EQ(TimeZone::secondsFromGMT(0)->secondsFromGMT(winter), 0);
    // 18 hours is still accepted; one second more, in either direction, yields no zone.
    EXPECT_TRUE(TimeZone::secondsFromGMT(18 * 3600));
    EXPECT_FALSE(TimeZone::secondsFromGMT(18 * 3600 + 1));
    EXPECT_FALSE(TimeZone::secondsFromGMT(-18 * 3600 - 1));
    EXPECT_EQ(TimeZone::utc().identifier(), "UTC");
    EXPECT_EQ(TimeZone::utc().secondsFromGMT(), 0);
}

TEST(TimeZone, CurrentFollowsTheEnvironment) {
    {
        ScopedEnvironment scope({{"TZ", "Asia/Tokyo"}});
        EXPECT_EQ(TimeZone::current().identifier(), "Asia/Tokyo");
        EXPECT_EQ(TimeZone::current().secondsFromGMT(winter), 9 * 3600);
    }
    {
        // A second zone in the same process shows that the answer for Tokyo was not kept.
        ScopedEnvironment scope({{"TZ", "America/Sao_Paulo"}});
        EXPECT_EQ(TimeZone::current().identifier(), "America/Sao_Paulo");
    }
}

// The host's zone is read on several threads at once (date formatters made
// for the current zone on two queues at launch), then again after the TZ
// setting came and went.
TEST(TimeZone, CurrentServesManyThreadsAtOnceAndFollowsTheSettingBack) {
    // With TZ removed, the host's own setting decides. This scope spans the whole test, so the
    // inner scopes fall back to no TZ at all.
    ScopedEnvironment unset({{"TZ", nullptr}});
    const std::string host = TimeZone::current().identifier();
    constexpr int threadCount = 8;
    // Holds the threads until all eight have arrived, so that their reads overlap.
    std::latch start(threadCount);
    std::vector<std::vector<std::string>> seen(threadCount);
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back([&, t] {
            // Odd threads ask TimeZone directly and even ones go through a new DateFormatter; each
            // fills only its own list.
            start.arrive_and_wait();
            for (int i = 0; i < 10; ++i)
                seen[t].push_back(t % 2 ? TimeZone::current().identifier() : DateFormatter().timeZone().identifier());
        });
    }
    // The joins must come before the scopes below, because changing the environment while other
    // threads read it is a data race.
    for (auto& thread : threads) thread.join();
    for (int t = 0; t < threadCount; ++t) EXPECT_EQ(seen[t], std::vector<std::string>(10, host)) << "thread " << t;

    {
        ScopedEnvironment tokyo({{"TZ", "Asia/Tokyo"}});
        EXPECT_EQ(TimeZone::current().identifier(), "Asia/Tokyo");
    }
    // TZ is unset again, so a zone remembered from the Tokyo block would show up here.
    EXPECT_EQ(TimeZone::current().identifier(), host);
    {
        ScopedEnvironment paris({{"TZ", "Europe/Paris"}});
        // A formatter takes the current zone without being told, so one made inside the block must
        // see Paris.
        EXPECT_EQ(DateFormatter().timeZone().identifier(), "Europe/Paris");
    }
    EXPECT_EQ(DateFormatter().timeZone().identifier(), host);
}

TEST(Locale, CurrentComesFromTheEnvironment) {
    struct Case {
        const char* lcAll;
        const char* lcTime;
        const char* lang;
        const char* identifier;
    };
    // LC_ALL wins over LC_TIME, which wins over LANG, as the last two rows show. Codeset and
    // modifier are cut off, so de_DE@euro gives de_DE. C, POSIX or nothing set gives en_US_POSIX.
    for (auto c : std::initializer_list<Case>{{nullptr, nullptr, "fr_FR.UTF-8", "fr_FR"},
                                              {nullptr, nullptr, "de_DE@euro", "de_DE"},
                                              {nullptr, nullptr, "C", "en_US_POSIX"},
                                              {nullptr, nullptr, "POSIX", "en_US_POSIX"},
                                              {nullptr, nullptr, nullptr, "en_US_POSIX"},
                                              {nullptr, nullptr, "C.UTF-8", "en_US_POSIX"},
                                              {nullptr, "ja_JP.UTF-8", "fr_FR.UTF-8", "ja_JP"},
                                              {"en_GB.UTF-8", "ja_JP.UTF-8", "fr_FR.UTF-8", "en_GB"}}) {
        // All three variables are set or removed in each case, so the host's own settings cannot
        // leak into the result.
        ScopedEnvironment scope({{"LC_ALL", c.lcAll}, {"LC_TIME", c.lcTime}, {"LANG", c.lang}});
        EXPECT_EQ(Locale::current().identifier(), c.identifier) << (c.lang ? c.lang : "(no LANG)");
    }
}

TEST(Locale, IdentifierParts) {
    struct Case {
        const char* given;
        const char* identifier;
        const char* language;
        const char* region;
    };
    // A hyphen is turned into an underscore. In en_US_POSIX the region is US alone, without the
    // part that follows.
    for (auto c : std::initializer_list<Case>{{"en_US_POSIX", "en_US_POSIX", "en", "US"},
                                              {"en-GB", "en_GB", "en", "GB"},
                                              {"fr", "fr", "fr", "<none>"},
                                              {"pt_BR", "pt_BR", "pt", "BR"}}) {
        Locale locale(c.given);
        EXPECT_EQ(locale.identifier(), c.identifier);
        EXPECT_EQ(locale.languageCode().value_or("<none>"), c.language) << c.given;
        EXPECT_EQ(locale.regionCode().value_or("<none>"), c.region) << c.given;
    }
    EXPECT_EQ(Locale::posix(), Locale("en_US_POSIX"));
}
