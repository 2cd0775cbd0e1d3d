/*
 * Tests the store layer through its public calls: the limit on review prompts under a set clock,
 * the storefront under changing environment variables, and the record of ad-network calls.
 * Recorded requests and calls last as long as the process, so the tests note the size beforehand
 * and look only at what was added. The clock, the log sink and the environment are process-wide
 * too, and the tests that change them reset them.
 */
#include "Platform/StoreKit/SKAdNetwork.hpp"
#include "Platform/StoreKit/SKPaymentQueue.hpp"
#include "Platform/StoreKit/SKStoreReviewController.hpp"

#include "Platform/Runtime/Log.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using namespace StoreKit;

TEST(StoreReview, PromptsAreRecordedLoggedAndLimitedToThreeAYear) {
    Foundation::Date now = Foundation::Date::timeIntervalSince1970(1'700'000'000);
    // The clock refers to the local variable, so assigning a new day in the loop moves the time
    // that the controller sees.
    SKStoreReviewController::setClock([&] { return now; });
    std::vector<std::string> logged;
    Runtime::Log::setSink([&](const Runtime::Log::Entry& entry) {
        if (entry.subsystem == "StoreKit") logged.push_back(entry.message);
    });
    // Earlier prompts also come from the file in the sandbox, so the expected results hold only if
    // that file starts without dates that still count.
    auto before = SKStoreReviewController::requests().size();
    const double day = 86400;
    // Days of the requests and whether each is shown: the fourth within 365
    // days is not; once the first prompt is a year old, one more is.
    struct Case {
        double day;
        bool shown;
    };
    // On day 30 the prompts of days 0, 10 and 20 fill the limit. On day 365 the one of day 0 drops
    // out, which leaves two and room for one more; days 10, 20 and 365 then fill it again for day
    // 366.
    const std::vector<Case> cases{{0, true}, {10, true}, {20, true}, {30, false}, {364, false}, {365, true}, {366, false}};
    for (const auto& c : cases) {
        now = Foundation::Date::timeIntervalSince1970(1'700'000'000 + c.day * day);
        SKStoreReviewController::requestReview();
    }
    // The sink and the clock refer to locals, so both are removed before the first assertion that
    // could leave the test early.
    Runtime::Log::resetSink();
    SKStoreReviewController::setClock(nullptr);

    auto requests = SKStoreReviewController::requests();
    ASSERT_EQ(requests.size(), before + cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(requests[before + i].shown, cases[i].shown) << "day " << cases[i].day;
    ASSERT_EQ(logged.size(), cases.size());
    EXPECT_EQ(logged[0], "Review prompt shown");
    EXPECT_EQ(logged[3], "Review prompt not shown: already shown 3 times in 365 days");
}

TEST(Storefront, ComesFromTheSetting) {
    struct Case {
        const char* country;
        const char* identifier;
        std::optional<SKStorefront> storefront;
    };
    for (const auto& c : std::initializer_list<Case>{
             {nullptr, nullptr, std::nullopt},
             {"FRA", nullptr, SKStorefront{"FRA", "FRA"}},
             {"USA", "143441-1,29", SKStorefront{"143441-1,29", "USA"}},
             {"usa", nullptr, std::nullopt},
             {"FR", nullptr, std::nullopt},
         }) {
        // Both variables are set or removed for each case, so no value carries over from the case
        // before.
        c.country ? setenv("ZAVE_STOREFRONT_COUNTRY", c.country, 1) : unsetenv("ZAVE_STOREFRONT_COUNTRY");
        c.identifier ? setenv("ZAVE_STOREFRONT_ID", c.identifier, 1) : unsetenv("ZAVE_STOREFRONT_ID");
        EXPECT_EQ(SKPaymentQueue::defaultQueue().storefront(), c.storefront) << (c.country ? c.country : "none");
    }
    unsetenv("ZAVE_STOREFRONT_COUNTRY");
    unsetenv("ZAVE_STOREFRONT_ID");
}

TEST(AdNetwork, CallsAreRecordedInOrder) {
    using Kind = SKAdNetwork::Call::Kind;
    auto before = SKAdNetwork::recordedCalls().size();
    SKAdNetwork::registerAppForAdNetworkAttribution();
    SKAdNetwork::updateConversionValue(12);
    // The outer optional tells whether the completion ran, the inner one whether it brought an
    // error. Nothing waits for it, so the check below needs the completion to run before the call
    // returns.
    std::optional<std::optional<Foundation::Error>> completed;
    SKAdNetwork::updatePostbackConversionValue(12, SKAdNetwork::CoarseConversionValue::medium, false,
                                               [&](std::optional<Foundation::Error> error) { completed = error; });
    auto calls = SKAdNetwork::recordedCalls();
    ASSERT_EQ(calls.size(), before + 3);
    EXPECT_EQ(calls[before], (SKAdNetwork::Call{Kind::registerAppForAdNetworkAttribution, {}, {}, {}}));
    EXPECT_EQ(calls[before + 1], (SKAdNetwork::Call{Kind::updateConversionValue, 12, {}, {}}));
    EXPECT_EQ(calls[before + 2],
              (SKAdNetwork::Call{Kind::updatePostbackConversionValue, 12, SKAdNetwork::CoarseConversionValue::medium, false}));
    ASSERT_TRUE(completed);
    EXPECT_EQ(*completed, std::nullopt);
}

} // namespace
