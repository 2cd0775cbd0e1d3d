// The pose library as a person uses it: the poses tab of the launched app,
// a search typed into its field, a level filter, a pose opened with its
// looping video, and back to the list.
#include "App/Tests/Roads/RoadSupport.hpp"
#include "App/UI/Poses/PoseDetail/PoseDetailHeader.hpp"
#include "App/UI/Poses/PoseDetail/PoseDetailVC.hpp"
#include "App/UI/Poses/PosesList/PosesListCell.hpp"
#include "App/UI/Poses/PosesList/PosesListVC.hpp"
#include "App/UI/ReviewFlow/ReviewFlow/ReviewFlowVC.hpp"
#include "App/UI/Shell/MainTabbar/MainTabbar.hpp"
#include "Ostrel/Sources/Components/ImageLoader.hpp"
#include "Platform/AVFoundation/AVFoundation.hpp"
#include "Tools/TestSupport/ChildTest.hpp"
#include "Tools/TestSupport/TestSupport.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <string>
#include <vector>

using Roads::LaunchedApp;

namespace {

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// The poses of the content whose names hold `word` (ignoring case), by name.
std::vector<std::string> namesHolding(const AppResourceContainer& content, const std::string& word,
                                      std::optional<Models::Level> level = std::nullopt) {
    std::vector<std::string> names;
    for (const auto& [id, pose] : content.poses)
        if (lower(pose.appDefined.name).find(word) != std::string::npos && (!level || pose.appDefined.level == *level))
            names.push_back(pose.appDefined.name);
    std::sort(names.begin(), names.end());
    return names;
}

// A three-letter piece of the content's pose names that narrows the library
// to a handful of poses, some of them for beginners and some not.
std::string searchWord(const AppResourceContainer& content) {
    std::map<std::string, int> seen;
    for (const auto& [id, pose] : content.poses) {
        const std::string name = lower(pose.appDefined.name);
        if (name.size() >= 3) ++seen[name.substr(0, 3)];
    }
    for (const auto& [word, count] : seen) {
        const auto all = namesHolding(content, word), beginners = namesHolding(content, word, Models::Level::beginner);
        if (all.size() >= 3 && all.size() <= 12 && !beginners.empty() && beginners.size() < all.size()) return word;
    }
    return {};
}

std::vector<std::string> shownNames(const PosesListVM& model) {
    std::vector<std::string> names;
    for (const auto& pose : model.filteredPoses) names.push_back(pose.appDefined.name);
    return names;
}

// The names on the cells of the list's pose section that are on screen.
std::vector<std::string> visibleRowNames(UIKit::UICollectionView& list) {
    std::vector<std::string> names;
    for (long i = 0; i < list.numberOfItems(1); ++i)
        if (auto cell = std::dynamic_pointer_cast<PosesListCell>(list.cellForItem({1, i})))
            names.push_back(cell->nameLabel()->text());
    return names;
}

std::shared_ptr<PoseDetailHeader> detailHeader(PoseDetailVC& detail) {
    return std::dynamic_pointer_cast<PoseDetailHeader>(detail.modellableView()->collectionView()->supplementaryView(
        UIKit::UICollectionElementKindSectionHeader, {0, 0}));
}

} // namespace

TEST(PosesRoad, SearchFilterAndAPoseWithItsLoopingVideo) {
    EXPECT_EQ(TestSupport::runChildTest("PosesRoadChild.DISABLED_Library", {}), 0);
}

TEST(PosesRoadChild, DISABLED_Library) {
    // The content service hosts the media: the pose videos' lengths come from
    // its playlists, the previews are its pictures. The playback clock follows
    // the phone's manual clock.
    AVFoundation::AVEngineDriver::followMainClock();
    LocalServices::Options options;
    options.serveMedia = true;
    LaunchedApp app(options);
    app.launch();
    ASSERT_TRUE(app.until([&] { return app.root() == "onboarding"; })) << app.root();
    app.finishOnboarding();
    ASSERT_TRUE(app.until([&] { return app.root() == "mainTabbar"; })) << app.root();
    ASSERT_TRUE(app.until([&] { return !app.state()->mivell.remoteContents().resources.poses.empty(); }))
        << "the content was downloaded";
    app.expectRealTabs();
    app.nameAndCoach();
    auto bar = app.rootAs<MainTabbar>();
    auto screen = std::dynamic_pointer_cast<PosesListVC>(bar->posesViewController());
    ASSERT_NE(screen, nullptr);
    auto& list = *screen->modellableView()->collectionView();
    const AppResourceContainer content = app.state()->mivell.remoteContents().resources;
    EXPECT_EQ(static_cast<int>(content.poses.size()), SampleContent::standard().poses) << "every pose of the content";
    ASSERT_TRUE(app.until([&] { return list.numberOfItems(1) == static_cast<long>(content.poses.size()); }))
        << "the whole library is listed: " << list.numberOfItems(1);
    // The rows on screen show the previews the content service draws.
    ASSERT_TRUE(Roads::remotePicturesSettled(app));
    int previews = 0;
    for (const auto& view : Roads::remotePictureViews(app))
        if (view->remoteURL()->absoluteString().find("/poses/") != std::string::npos) {
            ++previews;
            EXPECT_EQ(view->state(), Ostrel::ImageLoader::State::ready) << view->remoteURL()->absoluteString();
            EXPECT_NE(view->imageView()->image(), nullptr) << view->remoteURL()->absoluteString();
        }
    EXPECT_GE(previews, 3);
    app.picture("pose-library", "poses-tab");

    // A search narrows the list to the poses whose names hold the text.
    const std::string word = searchWord(content);
    ASSERT_FALSE(word.empty()) << "no piece of the names narrows the library";
    const auto matching = namesHolding(content, word);
    ASSERT_TRUE(app.driver->tap("poses.search.field"));
    ASSERT_TRUE(app.driver->type(word));
    app.driver->advance(PosesListVC::textFilterDebounce + 0.01);
    app.runner->settle();
    EXPECT_EQ(screen->localState().textFilter, std::optional<std::string>(word));
    ASSERT_TRUE(screen->viewModel());
    EXPECT_EQ(shownNames(*screen->viewModel()), matching) << "searched for \"" << word << "\"";
    EXPECT_EQ(list.numberOfItems(1), static_cast<long>(matching.size()));
    const auto rows = visibleRowNames(list);
    ASSERT_FALSE(rows.empty());
    EXPECT_TRUE(std::equal(rows.begin(), rows.end(), matching.begin())) << "the rows on screen, in order";
    EXPECT_NE(app.driver->findByText(matching.front()), nullptr);
    app.picture("pose-library", "searched");

    // Done typing, a level filter keeps the beginners' poses among them.
    ASSERT_TRUE(app.driver->tap("poses.search.cancel"));
    app.runner->settle();
    app.driver->advance(0.5);
    EXPECT_EQ(screen->localState().textFilter, std::optional<std::string>(word)) << "ending the typing keeps the text";
    ASSERT_TRUE(app.driver->tap("poses.search.moreFilters"));
    app.runner->settle();
    app.driver->advance(0.3);
    EXPECT_TRUE(screen->localState().isMoreFiltersMenuOpened);
    app.picture("pose-library", "filters-open");
    ASSERT_TRUE(app.driver->tap("Beginner"));
    app.runner->settle();
    app.driver->advance(0.3);
    EXPECT_EQ(screen->localState().selectedLevels, std::vector<Models::Level>{Models::Level::beginner});
    const auto beginners = namesHolding(content, word, Models::Level::beginner);
    EXPECT_EQ(shownNames(*screen->viewModel()), beginners);
    EXPECT_EQ(list.numberOfItems(1), static_cast<long>(beginners.size()));
    EXPECT_EQ(visibleRowNames(list), beginners);
    app.picture("pose-library", "filtered-beginner");

    // The first pose opens with its video, which plays and starts over.
    const auto& chosen = screen->viewModel()->filteredPoses.front();
    const Foundation::URL video = chosen.appDefined.playlist;
    EXPECT_EQ(video.absoluteString().rfind(app.services->mediaBaseURL(1) + "/poses/", 0), 0u) << video.absoluteString();
    ASSERT_TRUE(app.driver->tap(chosen.appDefined.name));
    ASSERT_TRUE(app.until([&] { return Roads::frontRoute(app) == PoseDetailVC::routeIdentifier; }))
        << Roads::frontRoute(app);
    app.driver->advance(0.5);
    auto detail = std::dynamic_pointer_cast<PoseDetailVC>(screen->presentedViewController());
    ASSERT_NE(detail, nullptr);
    ASSERT_TRUE(detail->localState().pose);
    EXPECT_EQ(detail->localState().pose->id, chosen.id);
    EXPECT_NE(app.driver->findByText(chosen.appDefined.name), nullptr) << "the pose's name on the detail";
    auto header = detailHeader(*detail);
    ASSERT_NE(header, nullptr);
    auto& player = *header->streamingPlayer();
    EXPECT_EQ(player.videoURL(), std::optional<Foundation::URL>(video));
    EXPECT_TRUE(player.isLooping());
    // The video's playlist comes over the network in real time.
    ASSERT_TRUE(app.until([&] {
        return player.model().streamingProviderStatus == StreamingPlayerModel::StreamingProviderStatus::isReadyToPlay;
    }));
    auto queue = player.player();
    ASSERT_NE(queue, nullptr);
    EXPECT_GT(queue->rate(), 0) << "the video plays by itself";
    ASSERT_TRUE(Roads::remotePicturesSettled(app));
    // The video's pictures come from the served segments.
    const auto layers = Roads::playerLayers(app);
    ASSERT_EQ(layers.size(), 1u);
    ASSERT_TRUE(Roads::playerPicturesSettled(app));
    const auto firstPicture = Roads::playerPixels(*layers.front());
    ASSERT_FALSE(firstPicture.empty()) << "the pose's video shows a picture";
    app.picture("pose-library", "pose-detail");

    // Its length is the served playlist's: the master and its variant were fetched.
    auto first = queue->currentItem();
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(first->duration().isValid()) << "the length came from the playlist";
    const double videoSeconds = first->duration().seconds();
    EXPECT_GT(videoSeconds, 2);
    std::set<std::string> fetched;
    for (const auto& request : app.services->received(LocalServices::Service::content))
        if (request.status == 200) fetched.insert(request.path);
    const std::string master = video.absoluteString().substr(app.services->baseURL(LocalServices::Service::content).size());
    EXPECT_TRUE(fetched.contains(master)) << master;
    EXPECT_TRUE(fetched.contains(master.substr(0, master.size() - 5) + "-270p.m3u8")) << master;
    const double start = first->currentTime().seconds();
    app.driver->advance(1.5);
    EXPECT_NEAR(first->currentTime().seconds(), start + 1.5, 1e-3) << "the video moves with the clock";
    ASSERT_TRUE(Roads::playerPicturesSettled(app));
    EXPECT_NE(Roads::playerPixels(*layers.front()), firstPicture) << "and so does its picture";
    // Past the end the next repetition of the same video plays from its start.
    const double toEnd = videoSeconds - first->currentTime().seconds();
    app.driver->advance(toEnd + 0.25);
    auto second = queue->currentItem();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first) << "a new repetition";
    EXPECT_EQ(second->asset()->url().absoluteString(), video.absoluteString());
    EXPECT_NEAR(second->currentTime().seconds(), 0.25, 1e-3) << "from the start";
    ASSERT_TRUE(Roads::playerPicturesSettled(app));
    EXPECT_NEAR(layers.front()->pictureTime().seconds(), 0.2, 1e-3) << "the picture starts over with the repetition";
    EXPECT_GT(queue->rate(), 0);
    EXPECT_EQ(queue->items().size(), 2u) << "the next repetition is queued";
    app.driver->advance(videoSeconds);
    EXPECT_NE(queue->currentItem(), second) << "and again";
    EXPECT_NEAR(queue->currentItem()->currentTime().seconds(), 0.25, 1e-3);
    EXPECT_EQ(player.model().streamingProviderStatus, StreamingPlayerModel::StreamingProviderStatus::isReadyToPlay)
        << "a loop never finishes";
    app.picture("pose-library", "pose-detail-looping");

    // Closing the first pose a person has seen brings the coach's question
    // about the app; answered, the list is back as it was left.
    ASSERT_TRUE(app.driver->tap("poseDetail.close"));
    ASSERT_TRUE(app.untilAdvancing([&] {
        auto review = app.topAs<ReviewFlow::ReviewFlowVC>();
        return review && !review->isBeingPresented() && app.driver->findByText("Totally!");
    })) << Roads::frontRoute(app);
    app.picture("pose-library", "review-question");
    ASSERT_TRUE(app.driver->tap("Totally!"));
    ASSERT_TRUE(app.untilAdvancing([&] { return app.driver->findByText("Got It!") != nullptr; })) << Roads::frontRoute(app);
    ASSERT_TRUE(app.driver->tap("Got It!"));
    ASSERT_TRUE(app.untilAdvancing([&] { return Roads::frontRoute(app) == PosesListVC::routeIdentifier; }))
        << Roads::frontRoute(app);
    EXPECT_EQ(bar->selectedViewController(), bar->posesViewController());
    EXPECT_EQ(shownNames(*screen->viewModel()), beginners) << "the search and the filter stay";
    EXPECT_EQ(screen->localState().textFilter, std::optional<std::string>(word));
    app.picture("pose-library", "back-to-the-list");
    AVFoundation::AVEngineDriver::followMainClock(false);
}
