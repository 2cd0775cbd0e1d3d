// A new user's set-up waits for the media the content's first screens show
// (the ambient sounds' images, the courses' first images, the poses' small
// previews), as bin/Zave composes it: served, the set-up ends once they are
// in; refused, it ends at once; from a host that never answers, it ends when
// its wait on the main clock runs out, and the fetch's outcome is stored
// whenever the fetch ends.
#include "App/Application/DependenciesContainer.hpp"
#include "App/Tests/Roads/RoadSupport.hpp"
#include "Platform/Dispatch/MainClock.hpp"
#include "Tools/TestSupport/ChildTest.hpp"
#include "Tools/TestSupport/SilentHost.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

using Roads::LaunchedApp;

namespace {

// The media the app asks to warm, as addresses.
std::set<std::string> warmedURLs(const LaunchedApp& app) {
    std::set<std::string> urls;
    for (const auto& url : AppRemoteContentsDelegate().highPriorityURLs(std::any(app.state()->mivell.remoteContents().resources)))
        urls.insert(url.absoluteString());
    return urls;
}

// The first deployment's media lie at `origin`.
LocalServices::Options mediaAt(const std::string& origin) {
    LocalServices::Options options;
    options.deployments.front().content.mediaBaseURL = origin;
    return options;
}

bool setUpReady(const LaunchedApp& app) { return app.state()->mivell.appSetup().mivellStatuses.remoteContent.isReady(); }

const std::optional<Mivell::MultipleCacheResult>& warmUp(const LaunchedApp& app) {
    return app.state()->mivell.remoteContents().highPriorityURLResult;
}

} // namespace

// --- Parent -------------------------------------------------------------------

TEST(MediaWarmUpRoad, TheSetUpWaitsForServedMediaAndNeverHangsOnAFailingHost) {
    for (const char* child : {"MediaWarmUpChild.DISABLED_Served", "MediaWarmUpChild.DISABLED_Refused",
                              "MediaWarmUpChild.DISABLED_NeverAnswers"})
        EXPECT_EQ(TestSupport::runChildTest(child, {}), 0) << child;
}

// --- Children -----------------------------------------------------------------

// The clock stands still throughout: the set-up needs no wait to run out.
TEST(MediaWarmUpChild, DISABLED_Served) {
    LocalServices::Options options;
    options.serveMedia = true;
    LaunchedApp app(options);
    app.launch();
    const double launched = Dispatch::MainClock::seconds();
    // When the set-up ends, every warmed picture has been asked for.
    std::set<std::string> askedWhenReady;
    ASSERT_TRUE(app.until([&] {
        if (app.root() != "onboarding") return false;
        for (const auto& received : app.services->received(LocalServices::Service::content))
            askedWhenReady.insert(app.services->baseURL(LocalServices::Service::content) + received.path);
        return true;
    })) << app.root();
    EXPECT_EQ(Dispatch::MainClock::seconds(), launched);
    const auto urls = warmedURLs(app);
    ASSERT_GT(urls.size(), 10u);
    for (const auto& url : urls) EXPECT_TRUE(askedWhenReady.contains(url)) << url << " not asked for before the set-up ended";

    ASSERT_TRUE(app.until([&] { return warmUp(app).has_value(); }));
    EXPECT_FALSE(warmUp(app)->cacheError.has_value()) << "all of them came";
    std::set<std::string> found;
    for (const auto& [url, data] : warmUp(app)->result)
        if (!data.isEmpty()) found.insert(url);
    EXPECT_EQ(found, urls);
    app.picture("media-warm-up-served", "welcome");
}

TEST(MediaWarmUpChild, DISABLED_Refused) {
    TestSupport::SilentHost refusing;
    ASSERT_TRUE(refusing.valid());
    LaunchedApp app(mediaAt(refusing.origin()));
    app.launch();
    const double launched = Dispatch::MainClock::seconds();
    ASSERT_TRUE(app.until([&] { return app.root() == "onboarding"; })) << app.root();
    EXPECT_EQ(Dispatch::MainClock::seconds(), launched) << "no wait ran out";
    ASSERT_TRUE(app.until([&] { return warmUp(app).has_value(); }));
    EXPECT_TRUE(warmUp(app)->cacheError.has_value());
    EXPECT_TRUE(warmUp(app)->result.empty());
    EXPECT_FALSE(warmedURLs(app).empty());
    for (const auto& url : warmedURLs(app)) EXPECT_EQ(url.rfind(refusing.origin(), 0), 0u) << url;
}

TEST(MediaWarmUpChild, DISABLED_NeverAnswers) {
    TestSupport::SilentHost hanging;
    ASSERT_TRUE(hanging.hang());
    LaunchedApp app(mediaAt(hanging.origin()));
    app.launch();
    // The content is published; its media are on their way and never come.
    ASSERT_TRUE(app.until([&] { return !app.state()->mivell.remoteContents().resources.poses.empty(); }));
    const double published = Dispatch::MainClock::seconds();

    // The set-up screen stays while the wait lasts (5 s of the main clock),
    // and goes soon after.
    double waited = 0;
    bool leftEarly = false, pictured = false;
    ASSERT_TRUE(app.untilAdvancing(
        [&] {
            waited = Dispatch::MainClock::seconds() - published;
            const bool ready = setUpReady(app);
            if (waited < 4.9 && (ready || app.root() != "appSetup")) leftEarly = true;
            if (!pictured && waited >= 2) {
                app.picture("media-warm-up-never-answers", "set-up-waits-for-the-media");
                pictured = true;
            }
            return ready && app.root() == "onboarding";
        },
        0.1, 20))
        << app.root() << " after " << waited << " s";
    EXPECT_FALSE(leftEarly) << "the set-up ended before its wait for the media";
    EXPECT_GE(waited, 4.9);
    EXPECT_FALSE(warmUp(app).has_value()) << "no outcome while the host keeps silent";
    app.picture("media-warm-up-never-answers", "welcome-after-the-wait");

    // The host goes away: the fetch fails and that outcome is stored.
    hanging.close();
    ASSERT_TRUE(app.until([&] { return warmUp(app).has_value(); }));
    EXPECT_TRUE(warmUp(app)->cacheError.has_value());
    EXPECT_TRUE(warmUp(app)->result.empty());
}
