// The pose library through the device screen page: the poses tab, a search
// typed into its field, the beginners' filter, a pose's detail, the review chat its
// closing brings, and back.
#include "App/Tests/RunCommand/PageSupport.hpp"

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cctype>
#include <map>

using namespace PageRoads;

namespace {

constexpr const char* kPosesRoad = "page-pose-library";
// Where the tab bar starts on the phone's screen.
constexpr double kTabBarTop = 844 - 90;

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// The content's pose names that hold `word` (ignoring case), of `level` when given, by name.
std::vector<std::string> namesHolding(const std::string& word, const std::string& level = {}) {
    std::vector<std::string> names;
    for (const auto& pose : sampleNames().poses)
        if (lower(pose.name).find(word) != std::string::npos && (level.empty() || pose.level == level))
            names.push_back(pose.name);
    std::sort(names.begin(), names.end());
    return names;
}

// A three-letter start of the content's pose names that narrows the library
// to a handful of poses, some of them for beginners and some not.
std::string searchWord() {
    std::map<std::string, int> seen;
    for (const auto& pose : sampleNames().poses)
        if (pose.name.size() >= 3) ++seen[lower(pose.name.substr(0, 3))];
    for (const auto& [word, count] : seen) {
        const auto all = namesHolding(word), beginners = namesHolding(word, "beginner");
        if (all.size() >= 3 && all.size() <= 8 && !beginners.empty() && beginners.size() < all.size()) return word;
    }
    return {};
}

using PosesPage = PageRoad;

TEST_F(PosesPage, SearchFilterAndAPoseDetail) {
    LaunchScript script(home, /*fresh=*/true);
    ASSERT_NO_FATAL_FAILURE(onboard(script));
    ASSERT_TRUE(page.clickUntil("tab.poses", "poses.search.field"));
    // The library starts at the first poses by name.
    std::vector<std::string> all;
    for (const auto& pose : sampleNames().poses) all.push_back(pose.name);
    std::sort(all.begin(), all.end());
    ASSERT_TRUE(page.waitFor(all.front())) << "the first pose by name is listed: " << all.front();
    page.save(kPosesRoad, "poses-tab");

    // A search keeps the poses whose names hold the text, in order.
    const std::string word = searchWord();
    ASSERT_FALSE(word.empty()) << "no piece of the names narrows the library";
    const auto matching = namesHolding(word), beginners = namesHolding(word, "beginner");
    ASSERT_TRUE(page.click("poses.search.field"));
    page.type(word);
    ASSERT_TRUE(page.waitGone(all.front())) << "poses without \"" << word << "\" leave the list";
    ASSERT_TRUE(page.waitFor(matching.front()));
    page.save(kPosesRoad, "searched");
    // The rows above the tab bar are the first matches in order; the last
    // one comes up when the list is dragged up.
    double above = -1;
    std::size_t shown = 0;
    for (const auto& name : matching) {
        const auto row = page.find(name);
        if (!row || row->y > kTabBarTop) break;
        EXPECT_GT(row->y, above) << name << " comes after the pose before it";
        above = row->y;
        ++shown;
    }
    EXPECT_GE(shown, 3u) << "matches on screen";

    // Done typing, the rest of the matches.
    ASSERT_TRUE(page.clickUntil("poses.search.cancel", "poses.search.moreFilters"));
    if (shown < matching.size()) {
        // How far one drag scrolls depends on how fast the browser sends its
        // moves: the list is dragged until the last match shows.
        auto last = page.find(matching.back());
        for (int drags = 0; drags < 4 && !(last && last->y < kTabBarTop); ++drags) {
            page.drag(195, 740, 195, 140);
            page.pictureChanged(5);
            last = page.find(matching.back());
        }
        ASSERT_TRUE(last) << matching.back() << " is listed";
        EXPECT_LT(last->y, kTabBarTop) << "the last match above the tab bar";
        page.save(kPosesRoad, "searched-scrolled");
        page.drag(195, 140, 195, 740);
        page.pictureChanged(5);
    }

    // The beginners' filter.
    ASSERT_TRUE(page.clickUntil("poses.search.moreFilters", "Beginner"));
    page.save(kPosesRoad, "filters-open");
    ASSERT_TRUE(page.click("Beginner"));
    std::vector<std::string> others;
    std::set_difference(matching.begin(), matching.end(), beginners.begin(), beginners.end(), std::back_inserter(others));
    ASSERT_FALSE(others.empty());
    for (const auto& name : others) EXPECT_TRUE(page.waitGone(name, 10)) << name << " is not for beginners";
    for (const auto& name : beginners) EXPECT_TRUE(page.find(name)) << name << " stays";
    page.save(kPosesRoad, "filtered-beginner");

    // The first of them opens its detail; closing it goes back to the list as it was.
    ASSERT_TRUE(page.clickUntil(beginners.front(), "poseDetail.close"));
    EXPECT_TRUE(page.find(beginners.front())) << "the pose's name on its detail";
    page.save(kPosesRoad, "pose-detail");
    ASSERT_TRUE(page.click("poseDetail.close"));
    ASSERT_TRUE(page.waitGone("poseDetail.close")) << "the detail closed";
    // A closed detail asks the review prompts, which for this new user bring
    // the review chat over the list; closed, it leaves the list as it was.
    ASSERT_TRUE(page.waitFor("reviewFlow.close")) << "the review chat over the list";
    EXPECT_FALSE(page.find(beginners.front())) << "the list lies under the review chat";
    page.quiet();
    page.save(kPosesRoad, "review-chat-over-the-list");
    ASSERT_TRUE(page.click("reviewFlow.close"));
    ASSERT_TRUE(page.waitGone("reviewFlow.close")) << "the review chat closed";
    ASSERT_TRUE(page.waitFor(beginners.front())) << "the list again";
    for (const auto& name : others) EXPECT_FALSE(page.find(name)) << "the filter stays";
    EXPECT_TRUE(page.find(beginners.front()));
    page.save(kPosesRoad, "back-to-the-list");
    expectCleanStop(script, SIGINT, /*toGroup=*/true, 130);
}

} // namespace
