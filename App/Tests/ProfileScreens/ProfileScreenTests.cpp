/*
 * Tests the profile page from its view model up to the drawn screen. The first two tests build
 * ProfileVM from a state and a fixed time and turn its sections into cards or short strings that
 * can be compared whole. The rest launch the real controller on a simulated phone, tap its
 * entries, change the state under it, or compare pictures. Section 0 holds the statistics cards
 * and the tappable entries start at section 1, which the helpers and the section counts rely on.
 */
#include "App/Logic/Profile/ProfileLogic.hpp"
#include "App/Tests/ProfileScreens/ProfileFixtures.hpp"
#include "App/Shared/Components/StyleUtilities.hpp"
#include "App/UI/Shared/WaveHeader/WaveHeader.hpp"
#include "App/UI/Profile/ProfileRoutes.hpp"
#include "App/UI/Profile/ProfileScreen/ProfileVC.hpp"
#include "Mivell/Sources/Components/CustomerSupport/CustomerSupportDispatchables.hpp"
#include "Platform/Sardel/Navigation.hpp"
#include "Platform/UIKit/Text/TextLayout.hpp"

#include <gtest/gtest.h>

using CellType = TappableProfileCellVM::CellType;
using ProfileFixtures::Consent;

namespace {

// A fixed time handed to ProfileVM, so session ages and weekly averages come out the same on every
// run.
const Foundation::Date now = Foundation::Date::timeIntervalSince1970(1'800'000'000);

// Places a session before now by whole or fractional days of 86400 seconds: session(2, 3000) lies
// 172800 seconds back and lasted 3000 seconds.
Models::ProfileData::ZaveSession session(double daysAgo, std::int64_t seconds) {
    return {now.addingTimeInterval(-daysAgo * 86400), seconds};
}

// Copies the sections first so that the cards stay alive during the loop. std::get throws if
// section 0 holds anything but statistics cards, which fails the test.
std::vector<StatsCellVM> stats(const ProfileVM& vm) {
    std::vector<StatsCellVM> cards;
    const auto sections = vm.sections();
    for (const auto& item : sections.at(0).cellModels) cards.push_back(std::get<StatsCellVM>(item));
    return cards;
}

// Each entry section as its entry types, with "|" marking a complete top
// separator before the type and after it a complete bottom one.
std::vector<std::string> entrySections(const ProfileVM& vm) {
    std::vector<std::string> out;
    const auto sections = vm.sections();
    for (std::size_t s = 1; s < sections.size(); ++s) {
        EXPECT_EQ(sections[s].cellIdentifier, "TappableProfileCell");
        std::string text;
        for (const auto& item : sections[s].cellModels) {
            const auto& entry = std::get<TappableProfileCellVM>(item);
            if (!text.empty()) text += " ";
            // For the section of aboutYou, changeCoach and meetOndessa this gives "|aboutYou
            // changeCoach meetOndessa|": the outer edges are complete lines, the ones between
            // entries are not.
            text += (entry.isTopSeparatorComplete ? "|" : "") + std::string(TappableProfileCellVM::rawValue(entry.type)) +
                    (entry.isBottomSeparatorComplete ? "|" : "");
        }
        out.push_back(text);
    }
    return out;
}

} // namespace

TEST(ProfileVM, StatisticsTexts) {
    ScreenHarness::useAppBundle();
    struct Case {
        std::vector<Models::ProfileData::ZaveSession> sessions;
        std::vector<std::int64_t> completedTimes;
        bool rebrand;
        StatsCellVM time, classes, courses;
    };
    // In the second case 3000 + 2400 seconds make 5400, or 1.5h, and the course counts 2 + 1 make
    // 3. 1666 seconds are 0.46h and show as 0.5h; 100 seconds are 0.03h and show as 0.0h, while no
    // sessions at all show as 0h without a decimal. In the last case 7200 + 3600 seconds give
    // 3.0h, but the averages rest on the 20-day-old session alone.
    const std::vector<Case> cases{
        {{}, {}, false,
         {"Total Zave Time", "0h", "Average Weekly Time: 0.0h"},
         {"Classes Attended", "0", "Average per Week: 0.0"},
         {"Courses Completed", "0", std::nullopt}},
        {{session(2, 3000), session(1, 2400)}, {2, 1}, true,
         {"Total Zave Time", "1.5h", "Average Weekly Time: 1.5h"},
         {"Classes Attended", "2", "Average per Week: 2.0"},
         {"Challenges Completed", "3", std::nullopt}},
        {{session(1, 1666)}, {1}, false,
         {"Total Zave Time", "0.5h", "Average Weekly Time: 0.5h"},
         {"Classes Attended", "1", "Average per Week: 1.0"},
         {"Courses Completed", "1", std::nullopt}},
        {{session(1, 100)}, {}, false,
         {"Total Zave Time", "0.0h", "Average Weekly Time: 0.0h"},
         {"Classes Attended", "1", "Average per Week: 1.0"},
         {"Courses Completed", "0", std::nullopt}},
        // An old session counts for the totals only; the averages span 4 weeks at most.
        {{session(40, 7200), session(20, 3600)}, {}, false,
         {"Total Zave Time", "3.0h", "Average Weekly Time: 0.3h"},
         {"Classes Attended", "2", "Average per Week: 0.3"},
         {"Courses Completed", "0", std::nullopt}},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        AppState state = ProfileFixtures::state();
        state.userData.profile.mutate().zaveSessions = c.sessions;
        // Each number goes to its own course, course0, course1 and so on. The expected total of 3
        // from two courses shows that repeated completions are added up, not just the courses
        // counted.
        for (std::size_t k = 0; k < c.completedTimes.size(); ++k)
            state.userData.courses.mutate().completedCourses.wrappedValue["course" + std::to_string(k)].times =
                c.completedTimes[k];
        state.mivell.remoteConfiguration().remoteConfiguration = ProfileFixtures::settings(true, c.rebrand);
        EXPECT_EQ(stats(ProfileVM(state, now)), (std::vector<StatsCellVM>{c.time, c.classes, c.courses})) << "case " << i;
    }
}

TEST(ProfileVM, SectionsFollowTheRemindersAndPrivacyFlags) {
    ScreenHarness::useAppBundle();
    struct Case {
        bool reminders;
        std::vector<Mivell::TrackingConsentState::Tracker> trackers;
        std::vector<std::string> sections;
    };
    // Denied is still a decision. The privacy entry is expected when there is at least one tracker
    // and none is undecided, so an empty list and a mix of decided and undecided both leave it
    // out.
    const auto decided = ProfileFixtures::tracker(Consent::denied);
    const auto undecided = ProfileFixtures::tracker(Consent::undefined);
    const std::vector<std::string> withPrivacy{"|reminders|", "|leaveReview followInstagram|",
                                               "|aboutYou changeCoach meetOndessa|", "|contactSupport privacySettings|"};
    for (const auto& c : std::vector<Case>{
             {true, {decided}, withPrivacy},
             {false, {decided},
              {"|leaveReview followInstagram|", "|aboutYou changeCoach meetOndessa|", "|contactSupport privacySettings|"}},
             {true, {}, {"|reminders|", "|leaveReview followInstagram|", "|aboutYou changeCoach meetOndessa|", "|contactSupport|"}},
             {false, {decided, undecided},
              {"|leaveReview followInstagram|", "|aboutYou changeCoach meetOndessa|", "|contactSupport|"}},
         }) {
        AppState state = ProfileFixtures::state(c.reminders, false);
        state.mivell.legal().trackingConsent.trackers = c.trackers;
        const ProfileVM vm(state, now);
        EXPECT_EQ(entrySections(vm), c.sections) << c.reminders << " " << c.trackers.size();
    }
    // A missing name has to turn into an empty string and missing remote settings into unavailable
    // reminders, so the view model can be built without either.
    AppState unset = ProfileFixtures::state();
    unset.userData.onboarding.name.reset();
    unset.mivell.remoteConfiguration().remoteConfiguration.reset();
    const ProfileVM vm(unset, now);
    EXPECT_EQ(vm.name, "");
    EXPECT_FALSE(vm.remindersAvailable) << "without settings there is no reminders entry";
}

namespace {

struct ProfileScreen : ::testing::Test {
    std::unique_ptr<ProfileFixtures::Phone> phone;
    std::shared_ptr<ProfileVC> screen;

    void show(AppState state = ProfileFixtures::state(), UIKit::PhoneModel model = ScreenHarness::phone()) {
        phone = std::make_unique<ProfileFixtures::Phone>(std::move(state), model);
        screen = std::static_pointer_cast<ProfileVC>(ProfileRoutes::makeProfile(phone->store));
        phone->launch(screen);
    }
    UIKit::UICollectionView& list() { return *screen->modellableView()->collectionView(); }
    // A failed ASSERT_TRUE returns from this helper alone; the test that called it carries on with
    // the failure recorded.
    void tapEntry(const std::string& id) { ASSERT_TRUE(phone->driver->tap(id)) << id; }
    // A phone tall enough to show every entry at once.
    static UIKit::PhoneModel tallPhone() {
        auto model = ScreenHarness::phone();
        model.screenSize = {390, 1300};
        return model;
    }
};

} // namespace

TEST_F(ProfileScreen, EachEntryDispatchesItsAction) {
    // The tall phone matters because the taps need their entries on screen, and the lower ones
    // could lie outside a shorter one.
    show(ProfileFixtures::state(), tallPhone());
    auto header = std::dynamic_pointer_cast<WaveHeader>(
        list().supplementaryView(UIKit::UICollectionElementKindSectionHeader, {0, 0}));
    ASSERT_TRUE(header);
    EXPECT_EQ(header->titleLabel()->text(), "Mira");

    tapEntry("profile.reminders");
    EXPECT_EQ(phone->sent<ProfileLogic::GoToRemindersSettings>(1).size(), 1u);
    tapEntry("profile.leaveReview");
    auto review = phone->sent<ProfileLogic::LeaveReview>(1);
    ASSERT_EQ(review.size(), 1u);
    EXPECT_FALSE(review[0]->isFromReviewFlow);
    tapEntry("profile.followInstagram");
    EXPECT_EQ(phone->sent<ProfileLogic::OpenInstagramPage>(1).size(), 1u);
    tapEntry("profile.aboutYou");
    EXPECT_EQ(phone->sent<ProfileLogic::GoToAboutYou>(1).size(), 1u);
    tapEntry("profile.changeCoach");
    EXPECT_EQ(phone->sent<ProfileLogic::OpenChangeCoach>(1).size(), 1u);
    tapEntry("profile.meetOndessa");
    EXPECT_EQ(phone->sent<ProfileLogic::OpenMeetOndessa>(1).size(), 1u);
    tapEntry("profile.contactSupport");
    auto support = phone->sent<Mivell::CustomerSupport::OpenCustomerSupportEmail>(1);
    ASSERT_EQ(support.size(), 1u);
    EXPECT_EQ(support[0]->intent, "profile");
    EXPECT_FALSE(support[0]->subject);
    EXPECT_FALSE(support[0]->content);
    EXPECT_EQ(support[0]->requestType, Mivell::CustomerSupport::RequestType::customerSupport);
    tapEntry("profile.privacySettings");
    auto shows = phone->sent<Sardel::Show>(1);
    ASSERT_EQ(shows.size(), 1u);
    EXPECT_EQ(shows[0]->id, "TrackingConsentScreen.settings");
    EXPECT_TRUE(shows[0]->animated);
    EXPECT_FALSE(shows[0]->context.has_value());

    // A tap on a statistics card does nothing.
    const auto before = phone->sentCount();
    // The count covers actions of all types, so a dispatch of any kind would show up, not just the
    // ones tested above.
    ASSERT_TRUE(phone->driver->tap("profile.stats.0"));
    EXPECT_EQ(phone->sentCount(), before);
}

TEST_F(ProfileScreen, ListFollowsTheStateAndScrollsToTop) {
    show(ProfileFixtures::state(false, false));
    EXPECT_FALSE(phone->driver->findByIdentifier("profile.reminders"));
    // The statistics plus the review, about-you and support sections make four; the reminders
    // section brings it to five below.
    EXPECT_EQ(list().numberOfSections(), 4);
    // Drops the updates recorded so far, so that entry 0 below belongs to the state change.
    list().clearRecordedUpdates();

    AppState next = ProfileFixtures::state(true, false);
    phone->setState(next);
    EXPECT_EQ(list().numberOfSections(), 5) << "a change of remindersAvailable alone reloads";
    EXPECT_TRUE(phone->driver->findByIdentifier("profile.reminders"));
    ASSERT_FALSE(list().recordedUpdates().empty());
    EXPECT_EQ(list().recordedUpdates()[0].kind, UIKit::UICollectionViewUpdate::Kind::reloadData);

    list().setContentOffset({0, 200}, false);
    // An animated scroll needs time to run, so the driver is advanced before the offset is read.
    static_cast<TopScrollable&>(*screen->modellableView()).scrollToTop(true);
    phone->driver->advance(1);
    phone->settle();
    EXPECT_EQ(list().contentOffset().y, 0);
}

TEST_F(ProfileScreen, Picture) {
    AppState state = ProfileFixtures::state();
    // makeProfile is given no time, so the sessions are dated from the real clock here. Their ages
    // stay two days and one day whenever the test runs, which keeps the total in the picture the
    // same: 5400 seconds, or 1.5h.
    state.userData.profile.mutate().zaveSessions = {{Foundation::Date::now().addingTimeInterval(-2 * 86400), 3000},
                                                    {Foundation::Date::now().addingTimeInterval(-86400), 2400}};
    show(state);
    ScreenHarness::expectPicture(*phone->driver, "profile.png");
}

TEST_F(ProfileScreen, ALongNameShrinksToFitTheHeaderWhole) {
    AppState state = ProfileFixtures::state();
    const std::string name = "Maximiliana Alexandrovna Konstantinopolskaya-Vanderbilt Montgomery";
    ASSERT_EQ(name.size(), 66u);
    state.userData.onboarding.name = name;
    show(state);
    auto header = std::dynamic_pointer_cast<WaveHeader>(
        list().supplementaryView(UIKit::UICollectionElementKindSectionHeader, {0, 0}));
    ASSERT_TRUE(header);
    const auto& label = *header->titleLabel();
    ASSERT_EQ(label.text(), name);
    // A scale below 1 means the label shrank its font. That alone does not prove the name fits, so
    // the text is measured again below at the reduced size.
    const UIKit::CGFloat scale = label.actualScaleFactor();
    EXPECT_LT(scale, 1);
    // At the scale it is drawn, the name is laid out whole within the label.
    UIKit::TextLayoutOptions options;
    // Repeats the label's drawing conditions: one line, the reduced font and the label's own
    // width. With a scale of 0.5, the 40-point font would be measured at 20 points.
    options.font = label.font()->withSize(label.font()->pointSize() * scale);
    options.numberOfLines = 1;
    UIKit::NSAttributes attributes;
    attributes.font = Components::muliRegular(40)->withSize(40 * scale);
    const auto drawn = UIKit::TextLayout::measure(UIKit::NSAttributedString(name, attributes), options,
                                                  label.bounds().width());
    EXPECT_FALSE(drawn.truncated) << "scale " << scale << ", label " << label.bounds().width() << " wide";
    // The label must also end inside the screen, since a label reaching past the edge could hold
    // the name untruncated and still show it cut off.
    EXPECT_LE(label.frame().maxX(), screen->view()->bounds().width());
    ScreenHarness::expectPicture(*phone->driver, "profile-long-name.png");
}
