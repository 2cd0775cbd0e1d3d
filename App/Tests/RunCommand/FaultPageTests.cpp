// Faults on the way through the device screen page: the backend down at the
// first launch, a content document that arrives broken, and the app killed
// during a class. The services these roads break are driven through their
// control interface.
#include "App/Tests/RunCommand/PageSupport.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <signal.h>

#include <algorithm>

using namespace PageRoads;

namespace {

using FaultPage = PageRoad;

// The requests a service received, as the control interface lists them.
nlohmann::json received(const std::filesystem::path& home, const std::string& service) {
    auto list = nlohmann::json::parse(servicesControl(home, "/received?service=" + service).value_or(""), nullptr, false);
    return list.is_array() ? list : nlohmann::json::array();
}

int answered(const nlohmann::json& requests, const std::string& path, int status) {
    return static_cast<int>(std::count_if(requests.begin(), requests.end(), [&](const nlohmann::json& request) {
        return request.value("path", std::string()) == path && request.value("status", 0) == status;
    }));
}

// The backend fails the set-up's first request of a new user: the set-up
// screen shows its error; once the backend answers again the app goes on by
// itself to the welcome screen, and the onboarding runs to the tab bar.
TEST_F(FaultPage, TheBackendDownAtTheFirstLaunchShowsTheErrorAndTheAppRecoversWhenItReturns) {
    constexpr const char* road = "page-fault-backend-down";
    ServicesProcess services(home);
    ASSERT_TRUE(services.started()) << services.log();
    ASSERT_TRUE(servicesControlPost(home, "/faults",
                                    R"({"service":"backend","path":"/v2/users/setup","kind":"status","status":500,)"
                                    R"("body":"{\"error\":\"down\"}"})"));

    LaunchScript script(home, /*fresh=*/true, services.environment());
    ASSERT_NO_FATAL_FAILURE(open(script));
    ASSERT_TRUE(page.waitFor("appSetup.errorTitle", 60)) << "the set-up shows its error";
    EXPECT_TRUE(page.find("There's an error"));
    EXPECT_FALSE(page.find("onboarding.getStarted"));
    EXPECT_GE(answered(received(home, "backend"), "/v2/users/setup", 500), 1) << "the backend was asked and failed";
    page.save(road, "set-up-error");

    // The backend is back: the set-up tries again on its own.
    ASSERT_TRUE(servicesControlPost(home, "/reset", R"({"users":false})"));
    ASSERT_TRUE(page.waitFor("onboarding.getStarted", 90)) << "the app recovered to the welcome screen";
    EXPECT_FALSE(page.find("appSetup.errorTitle"));
    EXPECT_GE(answered(received(home, "backend"), "/v2/users/setup", 200), 1);
    ASSERT_NO_FATAL_FAILURE(getStarted(road));
    const bool failedBefore = HasFailure();
    answerTheChat("Ada", road);
    ASSERT_TRUE(failedBefore || !HasFailure()) << "the onboarding did not reach the tab bar";
    page.save(road, "home");
    expectCleanStop(script, SIGINT, /*toGroup=*/true, 130);
}

} // namespace
