/*
 * Exercises the remote commands and the now-playing center through their process-wide instances,
 * playing both the app that registers or publishes and the system that presses or reads. Because
 * those instances outlive each test, the remote command tests share a fixture that puts the
 * commands they use back to their starting state.
 */
#include "Platform/MediaPlayer/MPNowPlayingInfoCenter.hpp"
#include "Platform/MediaPlayer/MPRemoteCommandCenter.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using namespace MediaPlayer;
using Status = MPRemoteCommandHandlerStatus;

class RemoteCommandTest : public testing::Test {
protected:
    // Handlers in these tests capture local variables by reference, so one left behind would refer
    // to dead objects at the next press. A test that uses the toggle command would have to add it
    // here.
    void TearDown() override {
        for (auto* command : {&center.playCommand(), &center.pauseCommand()}) {
            command->removeTarget(nullptr);
            command->setEnabled(true);
        }
    }
    MPRemoteCommandCenter& center = MPRemoteCommandCenter::shared();
};

TEST_F(RemoteCommandTest, PressesReachTheHandlersOfTheirCommand) {
    std::vector<std::string> calls;
    auto play = center.playCommand().addTarget([&](const MPRemoteCommandEvent& e) {
        calls.push_back("play:" + e.command->name());
        return Status::success;
    });
    // The token is dropped, yet the handler stays registered, because the command holds its own
    // reference to both.
    center.pauseCommand().addTarget([&](const MPRemoteCommandEvent&) {
        calls.push_back("pause");
        return Status::commandFailed;
    });

    EXPECT_EQ(center.playCommand().press(), std::vector<Status>{Status::success});
    EXPECT_EQ(center.pauseCommand().press(), std::vector<Status>{Status::commandFailed});
    EXPECT_EQ(calls, (std::vector<std::string>{"play:play", "pause"}));

    center.playCommand().setEnabled(false);
    EXPECT_EQ(center.playCommand().press(), std::nullopt);
    center.playCommand().setEnabled(true);
    center.playCommand().removeTarget(play);
    // An enabled command without handlers answers with an empty list, unlike the nullopt of a
    // disabled one.
    EXPECT_EQ(center.playCommand().press(), std::vector<Status>{});
    // Still two: neither the disabled press nor the one after removal reached a handler.
    EXPECT_EQ(calls.size(), 2u);
}

TEST_F(RemoteCommandTest, RemovingNoTargetRemovesEveryHandler) {
    auto answer = [](const MPRemoteCommandEvent&) { return Status::success; };
    center.pauseCommand().addTarget(answer);
    center.pauseCommand().addTarget(answer);
    EXPECT_EQ(center.pauseCommand().press()->size(), 2u);
    center.pauseCommand().removeTarget(nullptr);
    EXPECT_EQ(center.pauseCommand().targetCount(), 0u);
}

TEST_F(RemoteCommandTest, ADriverMayPressFromAnotherThread) {
    std::atomic<std::thread::id> ranOn{};
    center.playCommand().addTarget([&](const MPRemoteCommandEvent&) {
        ranOn = std::this_thread::get_id();
        return Status::success;
    });
    std::thread::id driver;
    // The join makes the write to `driver` visible before it is compared.
    std::thread([&] {
        driver = std::this_thread::get_id();
        center.playCommand().press();
    }).join();
    EXPECT_EQ(ranOn.load(), driver);
}

TEST(NowPlaying, PublishedInformationAndStateAreReadBack) {
    auto& info = MPNowPlayingInfoCenter::defaultCenter();
    // Holds only while nothing in the process has set a state yet; this test itself leaves it at
    // paused.
    EXPECT_EQ(info.playbackState(), MPNowPlayingPlaybackState::unknown);
    UIKit::CGSize asked;
    auto image = std::make_shared<UIKit::UIImage>();
    auto artwork = std::make_shared<MPMediaItemArtwork>(UIKit::CGSize{1200, 900}, [&](UIKit::CGSize size) {
        asked = size;
        return image;
    });
    info.setNowPlayingInfo(MPNowPlayingInfoCenter::Info{{MPMediaItemPropertyArtwork, artwork}});
    info.setPlaybackState(MPNowPlayingPlaybackState::paused);

    auto published = info.nowPlayingInfo();
    ASSERT_TRUE(published);
    // any_cast needs exactly the type that was stored, here the shared pointer and not the artwork
    // itself; another type throws.
    auto read = std::any_cast<std::shared_ptr<MPMediaItemArtwork>>(published->at(MPMediaItemPropertyArtwork));
    EXPECT_EQ(read->boundsSize(), (UIKit::CGSize{1200, 900}));
    EXPECT_EQ(read->imageWithSize({300, 300}), image);
    EXPECT_EQ(asked, (UIKit::CGSize{300, 300}));
    EXPECT_EQ(info.playbackState(), MPNowPlayingPlaybackState::paused);

    info.setNowPlayingInfo(std::nullopt);
    EXPECT_FALSE(info.nowPlayingInfo().has_value());
}

} // namespace
