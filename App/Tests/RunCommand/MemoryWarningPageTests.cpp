// A memory warning sent from the device screen page's button: the media
// cache's memory level lets go of the pictures it held, the screen keeps
// showing them, and the app goes on.
#include "App/Tests/RunCommand/PageSupport.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <signal.h>

#include <algorithm>
#include <numeric>
#include <optional>
#include <regex>
#include <string>
#include <vector>

using namespace PageRoads;

namespace {

using MemoryWarningPage = PageRoad;

// What the memory cache held at each memory warning, as its log lines say.
std::vector<long long> heldAtEachWarning(const std::filesystem::path& home) {
    static const std::regex said(R"(A memory warning emptied the memory cache, which held (\d+) bytes)");
    const std::string log = readFile(home / "Library" / "Logs" / "zave.log");
    std::vector<long long> held;
    for (std::sregex_iterator it(log.begin(), log.end(), said), end; it != end; ++it)
        held.push_back(std::stoll((*it)[1].str()));
    return held;
}

// How many pictures the content service served.
std::size_t picturesServed(const std::filesystem::path& home) {
    const auto received =
        nlohmann::json::parse(servicesControl(home, "/received?service=content").value_or(""), nullptr, false);
    std::size_t served = 0;
    for (const auto& request : received.is_array() ? received : nlohmann::json::array())
        if (request.value("status", 0) == 200 && request.value("path", std::string()).find("/media/") != std::string::npos)
            ++served;
    return served;
}

TEST_F(MemoryWarningPage, TheButtonEmptiesTheMemoryCacheAndTheScreenStays) {
    constexpr const char* road = "page-memory-warning";
    LaunchScript script(home, /*fresh=*/true);
    ASSERT_NO_FATAL_FAILURE(onboard(script));
    // Home's pictures came from the content service and are held in memory.
    ASSERT_TRUE(chromium.waitFor([&] { return picturesServed(home) > 0; }, 60)) << "home's pictures were downloaded";
    page.quiet(2, 30);
    page.save(road, "home-before");
    EXPECT_TRUE(heldAtEachWarning(home).empty());

    // Each memory cache of the app says what a warning made it let go of.
    const auto warn = [&]() -> std::optional<long long> {
        const std::size_t before = heldAtEachWarning(home).size();
        if (!page.clickButton("memoryWarning")) return std::nullopt;
        if (!chromium.waitFor([&] { return heldAtEachWarning(home).size() > before; }, 30)) return std::nullopt;
        // One pass of the main thread writes every cache's line.
        std::size_t seen = 0;
        chromium.waitFor(
            [&] {
                const std::size_t now = heldAtEachWarning(home).size();
                const bool still = now == seen;
                seen = now;
                return still;
            },
            5);
        const auto held = heldAtEachWarning(home);
        return std::accumulate(held.begin() + static_cast<std::ptrdiff_t>(before), held.end(), 0LL);
    };
    const auto first = warn();
    ASSERT_TRUE(first) << "the app got the warning";
    EXPECT_GT(*first, 0) << "the pictures on screen were held in memory";
    // A second warning finds the memory level empty.
    EXPECT_EQ(warn(), 0) << "the first warning emptied the memory cache";
    page.quiet();
    page.save(road, "home-after");
    EXPECT_TRUE(page.find("home.courseCard")) << "home stays as it was";

    // The app goes on: the pose library shows its pictures, which the memory
    // level holds again until the next warning.
    ASSERT_TRUE(page.clickUntil("tab.poses", "poses.search.field"));
    page.quiet(2, 30);
    page.save(road, "poses-after");
    const auto third = warn();
    ASSERT_TRUE(third);
    EXPECT_GT(*third, 0) << "the pose pictures were held after the warnings";
    expectCleanStop(script, SIGINT, /*toGroup=*/true, 130);
}

// Grown past the warning level its setting gives, the app hears memory
// warnings with no button pressed, as a phone's system sends them: the memory
// cache lets go of home's pictures, and home stays.
TEST_F(MemoryWarningPage, AboveTheSettingsLevelTheSystemWarnsWithNoButton) {
    LaunchScript script(home, /*fresh=*/true, {"ZAVE_MEMORY_WARNING_MB=1"});
    ASSERT_NO_FATAL_FAILURE(onboard(script));
    ASSERT_TRUE(chromium.waitFor([&] { return picturesServed(home) > 0; }, 60)) << "home's pictures were downloaded";
    const auto heldPictures = [&] {
        const auto held = heldAtEachWarning(home);
        return std::any_of(held.begin(), held.end(), [](long long bytes) { return bytes > 0; });
    };
    EXPECT_TRUE(chromium.waitFor(heldPictures, 60)) << "a warning emptied the memory cache while it held pictures";
    const std::string log = readFile(home / "Library" / "Logs" / "zave.log");
    EXPECT_NE(log.find("above the warning level of 1 MB: the app gets a memory warning"), std::string::npos);
    page.quiet();
    EXPECT_TRUE(page.find("home.courseCard")) << "home stays as it was";
    expectCleanStop(script, SIGINT, /*toGroup=*/true, 130);
}

} // namespace
