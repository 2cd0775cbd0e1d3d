/*
 * Checks that the third-parties manager starts the services it is given in list order and keeps
 * their managers for later reading. Custom services write their names to a log owned by the test,
 * which shows both order and repeats. The analytics kit is set up through the same call, but its
 * configured app belongs to the whole process, so that test runs the set-up twice. The last test
 * starts the kit directly with a manager it does not accept.
 */
#include "Mivell/Sources/Components/Analytics/ThirdParties/ThirdPartiesManager.hpp"
#include "Mivell/Tests/Analytics/AnalyticsTestSupport.hpp"
#include "Platform/AnalyticsKit/Analytics.hpp"

#include <gtest/gtest.h>

using namespace AnalyticsTests;
using Mivell::Models::ThirdParties::ServiceKind;

namespace {

// Holds a plain pointer to the test's log, so the vector must outlive the service. Starting twice
// appends the name twice.
struct CountingService final : Mivell::ThirdPartyServiceManager {
    std::vector<std::string>* log;
    std::string name;
    CountingService(std::vector<std::string>* log, std::string name) : log(log), name(std::move(name)) {}
    void start(const Mivell::Models::ThirdParties::Dependencies&) override { log->push_back(name); }
};

struct InternalManager final : Mivell::InternalMivellManager {
    std::shared_ptr<Tavlo::TavloManager> tavlo() const override { return std::make_shared<StatefulTavlo>(); }
};

} // namespace

TEST(ThirdParties, ServicesStartInOrderAndAreKept) {
    std::vector<std::string> started;
    auto a = std::make_shared<CountingService>(&started, "a");
    auto b = std::make_shared<CountingService>(&started, "b");
    struct Case {
        const char* name;
        std::vector<ServiceKind> kinds;
        std::vector<std::string> started;
        std::vector<std::shared_ptr<Mivell::ThirdPartyServiceManager>> kept;
    };
    const std::vector<Case> cases{
        {"none", {}, {}, {}},
        {"two in order", {ServiceKind::custom(b), ServiceKind::custom(a)}, {"b", "a"}, {b, a}},
        {"the same manager twice", {ServiceKind::custom(a), ServiceKind::custom(a)}, {"a", "a"}, {a, a}},
    };
    // The log is shared by the rows and must be emptied first, while the manager is new in each
    // row. The expected lists show that nothing is sorted or merged: b before a stays so, and a
    // given twice is started and kept twice.
    for (const auto& row : cases) {
        started.clear();
        Mivell::ThirdPartiesManager manager;
        manager.setup(row.kinds, {nullptr, nullptr, std::make_shared<InternalManager>()});
        EXPECT_EQ(started, row.started) << row.name;
        EXPECT_EQ(manager.serviceManagers(), row.kept) << row.name;
    }
}

TEST(ThirdParties, TheAnalyticsKitIsConfiguredOnceAndKept) {
    // Configuring the kit twice would stop the program: the second start
    // takes the app the first one configured.
    for (int round = 0; round < 2; ++round) {
        Mivell::ThirdPartiesManager manager;
        manager.setup({ServiceKind::analyticsKit()}, {nullptr, nullptr, std::make_shared<InternalManager>()});
        // Stops the test on a wrong size, because element 0 is read next.
        ASSERT_EQ(manager.serviceManagers().size(), 1u);
        EXPECT_TRUE(std::dynamic_pointer_cast<Mivell::AnalyticsKitServiceManager>(manager.serviceManagers()[0]));
        EXPECT_TRUE(AnalyticsKit::App::defaultApp());
    }
}

TEST(ThirdPartiesDeathTest, TheKitNeedsTheFrameworksOwnManager) {
    // The block runs in a child process, so ending the program there leaves the test run alive;
    // the text must match what the child writes to standard error. The shared Manager is refused
    // here, while the InternalManager used above is accepted.
    EXPECT_DEATH(
        {
            Mivell::AnalyticsKitServiceManager kit;
            kit.start({nullptr, nullptr, std::make_shared<Manager>()});
        },
        "MivellManager is not a MivellManagerImpl");
}
