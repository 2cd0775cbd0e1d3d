/*
 * Checks the edit sheets of the profile page at two levels. The first test builds the sheets' view
 * models directly from a stored and a chosen value and asks whether saving is allowed. The others
 * present the About You page on a simulated phone, several of them building a sheet through the
 * page's own route table and driving it with taps, typing or wheel rows, and then read the
 * dispatched actions and the store's state. A saved value reaches the store through the main
 * queue, so a test pumps that queue before it reads the value.
 */
#include "App/Logic/Onboarding/OnboardingLogic.hpp"
#include "App/Logic/Profile/ProfileLogic.hpp"
#include "App/Tests/ProfileScreens/ProfileFixtures.hpp"
#include "App/UI/Profile/AboutYou/AboutYouVC.hpp"
#include "App/UI/Profile/EditSheets/EditSheets.hpp"
#include "App/UI/Profile/ProfileRoutes.hpp"

#include "Platform/UIKit/Text/TextFaces.hpp"

#include <gtest/gtest.h>

namespace {
using G = Gender;
}

TEST(EditSheets, SaveIsEnabledOnlyForARealChange) {
    struct NameCase {
        std::optional<std::string> stored, typed;
        bool enabled;
    };
    // Surrounding spaces do not count, so "Mira " equals the stored "Mira" and three spaces equal
    // an empty field. An empty or missing name cannot replace a stored one, while a single letter
    // is enough when nothing is stored.
    for (const auto& c : std::vector<NameCase>{{"Mira", "Mira", false},
                                                {"Mira", "Mira ", false},
                                                {"Mira", "", false},
                                                {"Mira", "   ", false},
                                                {"Mira", std::nullopt, false},
                                                {"Mira", "Ana", true},
                                                {std::nullopt, "A", true},
                                                {std::nullopt, std::nullopt, false}})
        EXPECT_EQ((ChangeNameVM{c.stored, c.typed}.isSaveEnabled()), c.enabled)
            << c.stored.value_or("-") << "/" << c.typed.value_or("-");
    EXPECT_EQ((ChangeNameVM{std::nullopt, "  Ana  "}.nameToSave()), "Ana");
    // Eighty characters go in and fifty come out: an overlong name is shortened for saving rather
    // than refused.
    EXPECT_EQ((ChangeNameVM{std::nullopt, std::string(80, 'x')}.nameToSave()->size()), 50u) << "capped";

    struct GenderCase {
        std::optional<G> stored, selected;
        bool enabled;
    };
    // With nothing stored, selecting male already counts as a change. Clearing a stored gender
    // also enables saving, unlike the birth year below, where a missing selection keeps the button
    // off.
    for (const auto& c : std::vector<GenderCase>{{G::male, G::male, false},
                                                  {G::male, G::female, true},
                                                  {std::nullopt, std::nullopt, false},
                                                  {std::nullopt, G::male, true},
                                                  {G::female, std::nullopt, true}})
        EXPECT_EQ((ChangeGenderVM{c.stored, c.selected}.isSaveEnabled()), c.enabled);

    struct YearCase {
        std::optional<std::int64_t> stored, selected;
        bool enabled;
    };
    for (const auto& c : std::vector<YearCase>{{1990, 1990, false},
                                                {1990, 1991, true},
                                                {std::nullopt, 1900, true},
                                                {std::nullopt, std::nullopt, false},
                                                {1990, std::nullopt, false}})
        EXPECT_EQ((ChangeBirthYearVM{c.stored, c.selected}.isSaveEnabled()), c.enabled);
    // The expected last year follows the clock: if the current year were 2030, the list would have
    // to run from 1900 to 2025.
    const auto& years = ChangeBirthYearVM::years();
    // Stops the test here on an empty list, because front() and back() are undefined on one.
    ASSERT_FALSE(years.empty());
    EXPECT_EQ(years.front(), 1900);
    EXPECT_EQ(years.back(), OnboardingLogic::currentYear() - 5);
}

namespace {

struct AboutYouScreen : ::testing::Test {
    std::unique_ptr<ProfileFixtures::Phone> phone;
    std::shared_ptr<AboutYouVC> page;

    // Starts over with a new phone and store on each call, so actions recorded for an earlier page
    // do not leak into later counts. The plain white controller is there as the root for the page
    // to be presented over.
    void open(AppState state = ProfileFixtures::state()) {
        phone = std::make_unique<ProfileFixtures::Phone>(std::move(state));
        auto root = std::make_shared<UIKit::UIViewController>();
        root->view()->setBackgroundColor(UIKit::UIColor::white());
        phone->launch(root);
        auto instruction = ProfileRoutes::showAboutYou(phone->store);
        // std::get throws unless the route yields a Present, and the static cast does not check
        // the type, so showAboutYou has to build an AboutYouVC.
        page = std::static_pointer_cast<AboutYouVC>(
            std::get<Sardel::NavigationInstruction::Present>(instruction.kind).builder({}));
        page->setConnected(true); // The route table that presents it connects it.
        phone->present(page);
    }
    // Presents the sheet the page's own route builds, as the navigator would.
    template <class VC>
    std::shared_ptr<VC> openSheet(const char* route) {
        // Goes around the store: the route is looked up and the sheet presented right here, so no
        // Show action is recorded and a test can still expect none. VC has to match what the route
        // builds, since the cast at the end is unchecked.
        const auto table = page->routeTable();
        auto instruction = table.find(Sardel::NavigationRequest::show(route));
        EXPECT_TRUE(instruction);
        auto sheet = std::get<Sardel::NavigationInstruction::Present>(instruction->kind).builder({});
        page->present(sheet, false);
        phone->settle();
        return std::static_pointer_cast<VC>(sheet);
    }
    // Returns a copy, so a test can edit the result and hand it to setState without touching the
    // live state. Call it again to see later changes.
    AppState current() { return *Vornic::stateAs<AppState>(phone->store->getAnyState()); }
};

} // namespace

TEST_F(AboutYouScreen, RowsShowTheAnswersAndOpenTheirSheetsOnTouchDown) {
    open();
    auto view = page->modellableView();
    EXPECT_EQ(view->nameCell()->info()->text(), "Mira");
    EXPECT_EQ(view->birthYearCell()->info()->text(), "1990");
    EXPECT_EQ(view->genderCell()->info()->text(), "Female");
    ScreenHarness::expectPicture(*phone->driver, "about-you.png");

    struct Case {
        const char* row;
        const char* route;
    };
    // sent() returns the Show actions recorded so far, not just the latest, so the awaited count
    // grows to 1, 2 and 3 as the rows are touched.
    std::size_t expected = 0;
    for (auto [row, route] : std::initializer_list<Case>{
             {"aboutYou.name", "changeName"}, {"aboutYou.birthYear", "changeBirthYear"}, {"aboutYou.gender", "changeGender"}}) {
        // A touch that goes down and never lifts opens the sheet.
        auto cell = phone->driver->findByIdentifier(row);
        ASSERT_TRUE(cell);
        cell->touchesBegan({}, nullptr);
        auto shows = phone->sent<Sardel::Show>(++expected);
        ASSERT_EQ(shows.size(), expected);
        bool found = false;
        for (const auto& show : shows) found = found || (show->id == route && show->animated && !show->context.has_value());
        EXPECT_TRUE(found) << route;
    }
    ASSERT_TRUE(phone->driver->tap("aboutYou.close"));
    EXPECT_EQ(phone->sent<ProfileLogic::CloseAboutYou>(1).size(), 1u);

    // A changed name resets only its own row's texts.
    const int birthYearUpdates = view->birthYearCell()->textUpdates();
    // The birth year counter was read before this change; an equal value afterwards shows that its
    // label was not written again, even with the same text.
    AppState renamed = current();
    renamed.userData.onboarding.name = "Ana";
    phone->setState(renamed);
    EXPECT_EQ(view->nameCell()->info()->text(), "Ana");
    EXPECT_EQ(view->birthYearCell()->textUpdates(), birthYearUpdates);
}

TEST_F(AboutYouScreen, ASkippedAnswerShowsEmptyAndStillOpensItsSheet) {
    AppState state = ProfileFixtures::state();
    state.userData.onboarding.gender.reset();
    open(state);
    EXPECT_EQ(page->modellableView()->genderCell()->info()->text(), "");
    auto sheet = openSheet<ChangeGenderVC>("changeGender");
    auto view = sheet->modellableView();
    EXPECT_EQ(view->picker()->selectedRow(0), 0) << "Male is shown";
    ScreenHarness::expectPicture(*phone->driver, "change-gender.png");
    EXPECT_FALSE(view->sheet().saveButton()->isEnabled());
    // Rows are reported straight to the view. Row 0 is already showing, so going to row 1 and back
    // is what turns the displayed Male into an actual choice, and the stored value is still none.
    view->didSelectRow(*view->picker(), 1, 0);
    view->didSelectRow(*view->picker(), 0, 0);
    EXPECT_TRUE(view->sheet().saveButton()->isEnabled()) << "choosing Male is a change from none";
}

TEST_F(AboutYouScreen, NameSheetHidesThenStoresTheTrimmedNameOnce) {
    open();
    auto sheet = openSheet<ChangeNameVC>("changeName");
    auto view = sheet->modellableView();
    EXPECT_EQ(view->textField()->text(), "Mira");
    EXPECT_TRUE(view->textField()->isFirstResponder());
    EXPECT_FALSE(view->sheet().saveButton()->isEnabled());
    EXPECT_FALSE(view->textField()->autocorrection());
    EXPECT_FALSE(view->textField()->autocapitalization()) << "the name is kept as typed";
    ScreenHarness::expectPicture(*phone->driver, "change-name.png");

    // Four deletions empty the field, one for each letter of "Mira".
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(phone->driver->deleteBackward());
    EXPECT_FALSE(view->sheet().saveButton()->isEnabled());
    ASSERT_TRUE(phone->driver->pressReturn());
    EXPECT_TRUE(phone->sent<Sardel::Show>().empty() && phone->sent<Sardel::Hide>().empty())
        << "an empty field with the return key does nothing";
    ASSERT_TRUE(phone->driver->type("   "));
    EXPECT_FALSE(view->sheet().saveButton()->isEnabled()) << "blank names are refused";
    // The field now holds "   Ana  ", with the earlier three spaces in front, so the stored "Ana"
    // below shows trimming at both ends.
    ASSERT_TRUE(phone->driver->type("Ana  "));
    EXPECT_TRUE(view->sheet().saveButton()->isEnabled());

    // Three attempts to leave the sheet follow one another: a tap on save, the save button's
    // action fired directly, and a tap on the backdrop. The first wins and the others must not add
    // a Hide.
    ASSERT_TRUE(phone->driver->tap("sheet.save"));
    view->sheet().saveButton()->sendActions(UIKit::UIControl::Event::touchUpInside());
    ASSERT_TRUE(phone->driver->tap("sheet.backdrop"));
    auto hides = phone->sent<Sardel::Hide>(1);
    ASSERT_EQ(hides.size(), 1u);
    EXPECT_EQ(hides[0]->id, "changeName");
    EXPECT_TRUE(hides[0]->animated);
    TestSupport::pumpMainQueueUntil([&] { return current().userData.onboarding.name == "Ana"; });
    // Counted again after the name has landed in the store, so that a late second Hide would be
    // caught too.
    EXPECT_EQ(phone->sent<Sardel::Hide>().size(), 1u) << "repeated taps act once";
    EXPECT_EQ(current().userData.onboarding.name, "Ana");
    EXPECT_EQ(page->modellableView()->nameCell()->info()->text(), "Ana") << "the page follows the stored name";
}

TEST_F(AboutYouScreen, ArabicAndHebrewNamesAreDrawnAtTheEndOfTheValueColumn) {
    for (const auto& [name, picture] : {std::pair{"\u0645\u062d\u0645\u062f \u0627\u0644\u0639\u0644\u064a", "about-you-arabic-name.png"},
                                        std::pair{"\u05e0\u05d5\u05e2\u05d4 \u05db\u05d4\u05df", "about-you-hebrew-name.png"}}) {
        AppState state = ProfileFixtures::state();
        state.userData.onboarding.name = name;
        open(state);
        const auto info = page->modellableView()->nameCell()->info();
        EXPECT_EQ(info->text(), name);
        // Checks that the label's font has glyphs for the whole name, so a missing letter is
        // reported as such and not just as a differing picture.
        EXPECT_EQ(UIKit::TextLayout::unknownGlyphCount(*info->font(), name), 0) << name;
        ScreenHarness::expectPicture(*phone->driver, picture);
    }
}

TEST_F(AboutYouScreen, ALongNameBeingTypedShowsItsEnd) {
    open();
    auto sheet = openSheet<ChangeNameVC>("changeName");
    ASSERT_TRUE(sheet->modellableView()->textField()->isFirstResponder());
    // Clears the stored "Mira" so that the field holds the long name alone.
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(phone->driver->deleteBackward());
    ASSERT_TRUE(phone->driver->type("Maximiliana Alexandrovna Konstantinopolskaya-Vanderbilt Montgomery"));
    phone->settle();
    ScreenHarness::expectPicture(*phone->driver, "change-name-long-typed.png");
}

TEST_F(AboutYouScreen, BirthYearAndGenderSheetsSaveTheWheelAndCancelLeavesTheState) {
    open();
    auto years = openSheet<ChangeBirthYearVC>("changeBirthYear");
    auto yearView = years->modellableView();
    const auto& list = ChangeBirthYearVM::years();
    // The row is looked up in the view model's list, so the test holds wherever 1990 sits in it.
    // Two rows further on has to be 1992, which means neighbouring rows are one year apart.
    const long row1990 = std::find(list.begin(), list.end(), 1990) - list.begin();
    EXPECT_EQ(yearView->picker()->selectedRow(0), row1990);
    EXPECT_FALSE(yearView->sheet().saveButton()->isEnabled());
    ScreenHarness::expectPicture(*phone->driver, "change-birth-year.png");
    yearView->didSelectRow(*yearView->picker(), row1990 + 1, 0);
    EXPECT_TRUE(yearView->sheet().saveButton()->isEnabled());
    yearView->didSelectRow(*yearView->picker(), row1990, 0);
    EXPECT_FALSE(yearView->sheet().saveButton()->isEnabled()) << "back at the stored year";
    yearView->didSelectRow(*yearView->picker(), row1990 + 2, 0);
    ASSERT_TRUE(phone->driver->tap("sheet.save"));
    TestSupport::pumpMainQueueUntil([&] { return current().userData.onboarding.birthYear == 1992; });
    EXPECT_EQ(current().userData.onboarding.birthYear, 1992);
    EXPECT_EQ(phone->sent<Sardel::Hide>(1).at(0)->id, "changeBirthYear");
    // The sheet was presented by hand in openSheet, so it is also taken down by hand before open()
    // replaces the phone.
    page->dismiss(false);
    phone->settle();

    open();
    auto genders = openSheet<ChangeGenderVC>("changeGender");
    auto genderView = genders->modellableView();
    EXPECT_EQ(genderView->picker()->selectedRow(0), 1) << "Female";
    // Selects Male over the stored Female, so that cancelling has a pending change to discard.
    genderView->didSelectRow(*genderView->picker(), 0, 0);
    ASSERT_TRUE(phone->driver->tap("sheet.card"));
    EXPECT_TRUE(phone->sent<Sardel::Hide>().empty()) << "a tap inside the card does nothing";
    ASSERT_TRUE(phone->driver->tap("sheet.cancel"));
    EXPECT_EQ(phone->sent<Sardel::Hide>(1).at(0)->id, "changeGender");
    EXPECT_EQ(current().userData.onboarding.gender, G::female) << "cancel stores nothing";
}
