/*
 * Checks a set of small helpers that share no state with one another: device traits, a dictionary
 * used from many threads, date and time text, the notification for the end of a played item, and a
 * collection layout that snaps to pages. Most tests run a table of inputs with their expected
 * results. The paging test is the exception in needing a live collection view with a data source,
 * since the layout works from the view's content and scroll position.
 */
#include "App/Shared/Components/ConcurrentDictionary.hpp"
#include "App/Shared/Components/DateHelpers.hpp"
#include "App/Shared/Components/DeviceTraits.hpp"
#include "App/Shared/Components/LightImpactGenerator.hpp"
#include "App/Shared/Components/PagingCollectionViewFlowLayout.hpp"
#include "Platform/UIKit/Lists/UICollectionView.hpp"
#include "Platform/UIKit/Lists/UICollectionViewCell.hpp"
#include "Tools/TestSupport/MainQueuePump.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace Components;

using Mornel::PlatformName;
using UIKit::UIUserInterfaceIdiom;

// Device, idiom, version and environment are all passed in, so the table can describe devices the
// test does not run on. On the simulator the model comes from SIMULATOR_MODEL_IDENTIFIER; a
// missing variable and the model iPhone11,2 both give default traits. The last flag is set for
// versions "11.4.1" and "11." but not for "1.1" or "12.0", so it depends on the whole major
// number.
TEST(DeviceTraits, FollowTheModelTheIdiomAndTheSystemVersion) {
    struct Case {
        PlatformName platform;
        const char* simulatorModel; // nullptr: no variable
        UIUserInterfaceIdiom idiom;
        const char* version;
        DeviceTraits traits;
    };
    const auto phone = UIUserInterfaceIdiom::phone;
    for (const auto& c : std::initializer_list<Case>{
             {PlatformName::iPhoneSE, nullptr, phone, "12.0", {false, false, true, false, false}},
             {PlatformName::iPhone5C, nullptr, phone, "11.4.1", {false, false, true, false, true}},
             {PlatformName::iPhone7, nullptr, phone, "1.1", {false, false, false, true, false}},
             {PlatformName::iPhoneX, nullptr, phone, "11.", {true, false, false, false, true}},
             {PlatformName::iPadAir2, nullptr, UIUserInterfaceIdiom::pad, "17.0", {false, true, false, false, false}},
             {PlatformName::simulator, "iPhone8,4", phone, "17.0", {false, false, true, false, false}},
             {PlatformName::simulator, "iPhone10,6", phone, "17.0", {true, false, false, false, false}},
             {PlatformName::simulator, "iPhone11,2", phone, "17.0", {}},
             {PlatformName::simulator, nullptr, phone, "17.0", {}},
         }) {
        // A fresh map for each case keeps one case's model from reaching the next. A null model
        // leaves the variable out altogether, which is not the same as an empty string.
        std::map<std::string, std::string> environment;
        if (c.simulatorModel) environment["SIMULATOR_MODEL_IDENTIFIER"] = c.simulatorModel;
        EXPECT_EQ(DeviceTraits::make(c.platform, c.idiom, c.version, environment), c.traits)
            << Mornel::toString(c.platform) << " " << (c.simulatorModel ? c.simulatorModel : "-") << " " << c.version;
    }
}

TEST(DeviceTraits, SimulatorModelsAgreeWithTheDevicesOwnTable) {
    for (const char* identifier : {"i386", "x86_64", "iPhone1,1", "iPhone3,3", "iPhone5,4", "iPhone8,4", "iPhone10,6",
                                   "iPod5,1", "iPad2,7", "iPad4,8", "iPad6,8"})
        EXPECT_EQ(DeviceTraits::platformName(identifier), Mornel::platformName(identifier)) << identifier;
    EXPECT_EQ(DeviceTraits::platformName("arm64"), PlatformName::notAvailable);
    EXPECT_EQ(DeviceTraits::platformName("iPhone11,2"), PlatformName::notAvailable);
    // Comparing addresses shows that repeated calls return one shared object and not equal copies.
    EXPECT_EQ(&DeviceTraits::current(), &DeviceTraits::current());
    EXPECT_EQ(&lightImpactGenerator(), &lightImpactGenerator());
    EXPECT_EQ(lightImpactGenerator().style(), UIKit::UIImpactFeedbackGenerator::FeedbackStyle::light);
}

// Each thread writes 200 keys of its own, such as "3/17", and reads every one back straight after
// the write. A write that was still pending at that read would count as a miss.
TEST(ConcurrentDictionary, ReadsAfterAWriteOnTheSameThreadSeeItUnderEightThreads) {
    ConcurrentDictionary<std::string, int> dictionary(Dispatch::DispatchQoS::userInitiated);
    EXPECT_EQ(dictionary.queue().label(), "vevu.zurevezeza-devezivavi");
    EXPECT_FALSE(dictionary["never written"]);
    // Atomic because all eight threads may add to it; the total is checked once they have been
    // joined.
    std::atomic<int> misses{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                const std::string key = std::to_string(t) + "/" + std::to_string(i);
                dictionary.set(key, i);
                // The lookup gives an optional, so a missing key also differs from i and is
                // counted.
                if (dictionary[key] != i) ++misses;
                // Another thread's keys are read while it writes.
                (void)dictionary[std::to_string((t + 1) % 8) + "/" + std::to_string(i)];
            }
        });
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(misses.load(), 0);
    // Key 199 is the last one each thread writes, so finding it from the main thread shows that
    // the writes are visible across threads too.
    for (int t = 0; t < 8; ++t) EXPECT_EQ(dictionary[std::to_string(t) + "/199"], 199);
    dictionary.set("7/199", -1);
    EXPECT_EQ(dictionary["7/199"], -1);
}

// Weekdays are numbered 1 to 7 and the list is rotated to begin at the given day, wrapping from 7
// to 1. Starting at 2 gives 2 to 7 and then 1. The calls without an argument are checked for their
// length only.
TEST(DateHelpers, WeekOrdersStartAtTheFirstWeekday) {
    EXPECT_EQ(Components::weekdaysFromFirstWeekday(1), (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(Components::weekdaysFromFirstWeekday(2), (std::vector<int>{2, 3, 4, 5, 6, 7, 1}));
    EXPECT_EQ(Components::weekdaysFromFirstWeekday(7), (std::vector<int>{7, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(Components::weekdaysFromFirstWeekday().size(), 7u);
    EXPECT_EQ(Components::veryShortWeekdaySymbols().size(), 7u);
}

// The "a" in a format is the day period marker, and its presence means a twelve-hour clock. A
// missing format counts as 24-hour.
TEST(DateHelpers, HourFormatsWithAMarkerAreTwelveHourClocks) {
    EXPECT_FALSE(Components::is24HourFormat(std::optional<std::string>("h a")));
    EXPECT_TRUE(Components::is24HourFormat(std::optional<std::string>("HH")));
    EXPECT_TRUE(Components::is24HourFormat(std::optional<std::string>()));
    EXPECT_FALSE(Components::is24HourFormat(Foundation::Locale("en_US")));
    EXPECT_TRUE(Components::is24HourFormat(Foundation::Locale("de_DE")));
    EXPECT_TRUE(Components::is24HourFormat(Foundation::Locale("en_GB")));
}

// Fractions are dropped, so 59.9 reads 0:59 and does not round up to a minute. Minutes never roll
// over into hours: 7205 seconds are 120 minutes and 5 seconds. Padding fills the minutes to two
// digits, which leaves 10:00 unchanged, and a negative time gives 0:00 even when padding is asked
// for.
TEST(DateHelpers, MinutesAndSecondsText) {
    struct Case {
        double seconds;
        bool pad;
        const char* text;
    };
    for (auto [seconds, pad, text] : std::initializer_list<Case>{{75, false, "1:15"},
                                                                 {75, true, "01:15"},
                                                                 {600, false, "10:00"},
                                                                 {600, true, "10:00"},
                                                                 {59.9, false, "0:59"},
                                                                 {0, false, "0:00"},
                                                                 {-3, true, "0:00"},
                                                                 {3600 * 2 + 5, false, "120:05"}})
        EXPECT_EQ(Components::minutesSecondsText(seconds, pad), text) << seconds << " " << pad;
}

TEST(DateHelpers, TheEndOfTheCurrentItemReachesTheObserverOnly) {
    // A registration made for a player without an item could end up with no object to filter on,
    // and would then hear every item's end. The post below would reveal that.
    AVFoundation::AVPlayer empty;
    auto observer = std::make_shared<Foundation::NSObject>();
    int ends = 0;
    Components::observeEndOfCurrentItem(empty, observer, [&](const Foundation::Notification&) { ++ends; });
    auto item = std::make_shared<AVFoundation::AVPlayerItem>(
        std::make_shared<AVFoundation::AVURLAsset>(Foundation::URL::fileURLWithPath("/tmp/clip.mp4")));
    Foundation::NotificationCenter::defaultCenter().post(AVFoundation::AVPlayerItemDidPlayToEndTimeNotification, item);
    EXPECT_EQ(ends, 0) << "a player without an item registers nothing";

    AVFoundation::AVPlayer player(item);
    Components::observeEndOfCurrentItem(player, observer, [&](const Foundation::Notification&) { ++ends; });
    Foundation::NotificationCenter::defaultCenter().post(AVFoundation::AVPlayerItemDidPlayToEndTimeNotification, item);
    // Same notification name but another sender: the count stays at 1 because the observer listens
    // to its own item only.
    Foundation::NotificationCenter::defaultCenter().post(AVFoundation::AVPlayerItemDidPlayToEndTimeNotification,
                                                         std::make_shared<Foundation::NSObject>());
    EXPECT_EQ(ends, 1);
    // The default centre outlives this test and the callback refers to the local counter, so the
    // observer has to be removed before returning.
    Foundation::NotificationCenter::defaultCenter().removeObserver(observer.get());
}

namespace {

// Gives the layout sections of chosen sizes. The caller has to register a cell class under "cell"
// before any cell is requested.
struct Sections : UIKit::UICollectionViewDataSource {
    std::vector<long> counts;
    long numberOfSections(UIKit::UICollectionView&) override { return static_cast<long>(counts.size()); }
    long numberOfItemsInSection(UIKit::UICollectionView&, long section) override { return counts[section]; }
    std::shared_ptr<UIKit::UICollectionViewCell> cellForItemAt(UIKit::UICollectionView& view,
                                                               const UIKit::IndexPath& path) override {
        return view.dequeueReusableCell("cell", path);
    }
};

} // namespace

// A page is 300 wide, the constructor's argument, whatever the item width. A slow release goes to
// the nearest page: 450 / 300 = 1.5 rounds to page 2, at 600. A velocity of 0.5 or -0.5 already
// picks the next or the previous page, 600 or 300. The target never passes the content: from 1700
// the next page would begin at 1800, so it stops at 1750.
TEST(PagingCollectionViewFlowLayout, SnapsToPagesByVelocityAndReportsThePage) {
    struct Case {
        double offset, velocity, proposedY;
        double target;
        std::optional<UIKit::IndexPath> page;
    };
    auto sections = std::make_shared<Sections>();
    sections->counts = {3, 4};
    auto layout = std::make_shared<PagingCollectionViewFlowLayout>(300);
    // This has to come before the layout is handed to a collection view. The result is the zero
    // point and not the proposed offset.
    EXPECT_EQ(layout->targetContentOffset({450, 0}, {0, 0}), (UIKit::CGPoint{0, 0})) << "no collection view";
    layout->scrollDirection = UIKit::UICollectionViewScrollDirection::horizontal;
    layout->itemSize = {250, 100};
    layout->minimumLineSpacing = 0;
    auto collection = std::make_shared<UIKit::UICollectionView>(UIKit::CGRect{0, 0, 300, 100}, layout);
    collection->registerClass<UIKit::UICollectionViewCell>("cell");
    collection->dataSource = sections;
    collection->layoutIfNeeded();
    std::vector<std::optional<UIKit::IndexPath>> reported;
    layout->onPageChange = [&](const std::optional<UIKit::IndexPath>& page) { reported.push_back(page); };
    const double contentWidth = collection->contentSize().width;
    // Seven items of 250 without spacing make 1750, which is not a whole number of 300-point
    // pages. That is what lets the last case reach the limit.
    ASSERT_EQ(contentWidth, 1750);
    // Pages are counted through the sections in turn. Offset 1500 is page 5; the first section
    // holds 3 items, so that is item 2 of section 1. The y values of 7 show that the vertical
    // offset passes through untouched.
    for (const auto& c : std::initializer_list<Case>{
             {450, 0.1, 7, 600, UIKit::IndexPath::forItem(2, 0)},
             {450, -0.5, 7, 300, UIKit::IndexPath::forItem(1, 0)},
             {450, 0.5, 7, 600, UIKit::IndexPath::forItem(2, 0)},
             {0, -1, 0, 0, UIKit::IndexPath::forItem(0, 0)},
             {1500, 0.1, 0, 1500, UIKit::IndexPath::forItem(2, 1)},
             {1700, 0.9, 0, contentWidth, UIKit::IndexPath::forItem(2, 1)},
         }) {
        collection->setContentOffset({c.offset, 0});
        auto target = layout->targetContentOffset({c.offset + 10, c.proposedY}, {c.velocity, 0});
        EXPECT_EQ(target, (UIKit::CGPoint{c.target, c.proposedY})) << c.offset << " " << c.velocity;
        EXPECT_EQ(layout->currentPage(), c.page) << c.offset << " " << c.velocity;
    }
    // One report for each of the six calls, although the last two cases end on the same page.
    EXPECT_EQ(reported.size(), 6u);
    layout->setCurrentPage(layout->currentPage());
    EXPECT_EQ(reported.size(), 7u) << "setting an equal page reports it again";
}
