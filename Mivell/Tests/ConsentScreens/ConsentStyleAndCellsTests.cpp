/*
 * Checks the consent screens' look and their row cells by building styles and cells, then reading
 * back identifiers, rendered pixels, text attributes and frames. The style tests build values with
 * the helpers at the top and compare their identifiers, since equality rests on those and not on
 * the styling functions. The cell tests share a fixture that makes trackers and category models;
 * they set a model on a cell, size or lay it out, and compare the result with heights measured
 * from the cell's own labels. Touches are simulated by sending control events, with callbacks
 * writing to a list.
 */
#include "Mivell/Tests/ConsentScreens/ConsentScreensSupport.hpp"

#include "Mivell/Sources/Components/Legal/Consent/Cells/BasicCell.hpp"
#include "Mivell/Sources/Components/Legal/Consent/Cells/ExpandableCell.hpp"

#include <limits>

using namespace ConsentScreensTests;
using Mivell::TrackingConsentStyle;

namespace {

// Without a URL colour the override stays empty, so the palette falls back to its own choice for
// links.
TrackingConsentStyle::Palette palette(std::optional<UIKit::UIColor> url = std::nullopt) {
    TrackingConsentStyle::Palette::Overrides overrides;
    overrides.url = url;
    return TrackingConsentStyle::Palette(UIKit::UIColor(0.46, 0.35, 1, 1), UIKit::UIColor::white(),
                                         UIKit::UIColor(0.97, 0.97, 0.98, 1), UIKit::UIColor(0.56, 0.54, 0.68, 1),
                                         UIKit::UIColor(0.3, 0.3, 0.35, 1), UIKit::UIColor::black(), overrides);
}

// One banner object serves the whole suite, because styles compare the banner by object: a new
// image per call would make two otherwise equal styles differ.
const auto banner = std::make_shared<UIKit::UIImage>();

// Called with no arguments it gives equal styles each time, which makes it the baseline the other
// looks are compared with.
TrackingConsentStyle style(TrackingConsentStyle::Palette colours = palette(), TrackingConsentStyle::Given given = {}) {
    return TrackingConsentStyle(std::move(colours), {}, TrackingConsentStyle::Images(banner), given);
}

// The order is fixed, so the same index names the same style in two lists and they can be compared
// pairwise.
std::vector<std::string> ids(const TrackingConsentStyle& s) {
    return {s.cellTitle.id,         s.cellSubtitle.id,  s.cellToggle.id,       s.cellExpandButton.id, s.subcellTitle.id,
            s.subcellInfoButton.id, s.cellDescription.id, s.bannerView.id,     s.bannerTitle.id,      s.bannerClose.id,
            s.bannerHeader.id,      s.bannerContent.id, s.bannerAcceptAll.id,  s.bannerCustomize.id,  s.settingsView.id,
            s.settingsTopBar.id,    s.settingsDivider.id, s.settingsCancel.id, s.settingsTitle.id,    s.settingsConfirm.id,
            s.settingsAcceptAll.id, s.settingsDenyNonEssential.id};
}

// The alpha of the image's pixel under the point (in points).
int alphaAt(const UIKit::UIImage& image, double x, double y) {
    // Points become pixels by the image's scale and are then truncated: at scale 2 the point (6.5,
    // 2) reads pixel (13, 4).
    return image.cgImage()->pixel(int(x * image.scale()), int(y * image.scale())).alpha;
}

class ConsentCells : public ConsentScreens {
protected:
    void SetUp() override { ConsentScreens::SetUp(); }
    Mivell::TrackingConsentState::Tracker tracker(std::string id, Category category, Consent consent,
                                                   std::string title = "A tracker") {
        return {{std::move(id), std::move(title), category, "Description.", "1 year"}, {}, consent};
    }
    // Builds a row model the way the tests expect a category to behave: it is on as soon as one
    // tracker is accepted. An accepted and a denied tracker give on, while a lone undefined one
    // gives off. The sub-rows keep the order of the trackers, and the category is analytics
    // whatever the trackers say.
    Mivell::ExpandableCellVM category(bool expanded, std::vector<Mivell::TrackingConsentState::Tracker> trackers) {
        std::vector<Mivell::ExpandedSubCellVM> subCells;
        bool on = false;
        for (auto& t : trackers) {
            const bool accepted = t.consent == Consent::accepted;
            on = on || accepted;
            subCells.emplace_back(TestConsent::style(), t, accepted);
        }
        return Mivell::ExpandableCellVM(TestConsent::style(), Category::analytics, on, std::move(subCells), expanded);
    }
};

} // namespace

TEST(ConsentStyle, DefaultIdentifiersFollowTheInputs) {
    const auto a = style(), b = style();
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.hashValue(), b.hashValue());
    // A default identifier is a name followed by parts joined with underscores, three underscores
    // in total. A colour or name that brought in another underscore would break the count.
    for (const auto& id : ids(a)) EXPECT_EQ(std::count(id.begin(), id.end(), '_'), 3) << id;
    // Searching backwards from position 0 can only match at the very start, so this is a prefix
    // test.
    EXPECT_EQ(a.bannerHeader.id.rfind("bannerHeader_", 0), 0u);

    // One colour changes every default, also the picture's, which uses none.
    const auto recoloured = style(palette(UIKit::UIColor::red()));
    EXPECT_NE(recoloured, a);
    const auto before = ids(a), after = ids(recoloured);
    // Compared pair by pair, so a single style that ignored the palette would be reported by its
    // old identifier.
    for (std::size_t i = 0; i < before.size(); ++i) EXPECT_NE(before[i], after[i]) << before[i];

    // Another banner object is another look.
    EXPECT_NE(TrackingConsentStyle(palette(), {}, TrackingConsentStyle::Images(std::make_shared<UIKit::UIImage>())), a);
}

TEST(ConsentStyle, GivenStylesKeepTheirIdentifiersAndIconsCompareByIdentifier) {
    int calls = 0;
    TrackingConsentStyle::Given one, other;
    // Both styles carry the identifier "mine" but do different things: this one counts its calls,
    // the other hides the view.
    one.bannerView = Mivell::UIViewStyle{"mine", [&](UIKit::UIView&) { ++calls; }};
    other.bannerView = Mivell::UIViewStyle{"mine", [](UIKit::UIView& view) { view.setHidden(true); }};
    const auto a = style(palette(), one), b = style(palette(), other);
    EXPECT_EQ(a, b) << "the function takes no part";
    EXPECT_EQ(a.bannerView.id, "mine");
    UIKit::UIView view;
    // Equal styles still keep their own functions. Running this one must raise the counter, which
    // the other style's function would leave at 0.
    a.bannerView(view);
    EXPECT_EQ(calls, 1);

    // Another icon under the default's identifier leaves every identifier as it was.
    Mivell::ColoredImage blank{"id", [](const UIKit::UIColor&) { return std::make_shared<UIKit::UIImage>(); }};
    const TrackingConsentStyle replaced(palette(), {}, TrackingConsentStyle::Images(banner, blank));
    EXPECT_EQ(ids(replaced), ids(style()));
}

TEST_F(ConsentCells, DefaultIconsAndImageButtons) {
    const auto s = TestConsent::style();
    // The same button is used throughout, so each style has to replace the image left by the one
    // before it.
    SardelElements::ImageButton button;
    s.cellExpandButton(button, true);
    auto open = button.image(UIKit::UIControlState::normal());
    ASSERT_TRUE(open && open->cgImage());
    // The chevron is 13 points wide, so x = 6.5 in the checks below runs down its middle, where
    // the tip is.
    EXPECT_EQ(open->size(), (UIKit::CGSize{13, 8}));
    EXPECT_GT(alphaAt(*open, 6.5, 2), 128) << "the open chevron's tip is at the top";
    EXPECT_EQ(alphaAt(*open, 6.5, 7), 0);
    s.cellExpandButton(button, false);
    auto closed = button.image(UIKit::UIControlState::normal());
    // The same column is now empty near the top and filled near the bottom, which tells a turned
    // chevron from one that merely changed colour.
    EXPECT_EQ(alphaAt(*closed, 6.5, 2), 0);
    EXPECT_GT(alphaAt(*closed, 6.5, 6), 128) << "the closed chevron's tip is at the bottom";

    // The cross ignores the flag; the done disc carries a white check.
    s.bannerClose(button, false);
    auto cross = button.image(UIKit::UIControlState::normal());
    EXPECT_EQ(cross->size(), (UIKit::CGSize{36, 36}));
    // A point close to the middle of the 36 by 36 image lies where the two strokes cross; the
    // corner point below must stay transparent.
    EXPECT_GT(alphaAt(*cross, 18, 17.6), 128);
    EXPECT_EQ(alphaAt(*cross, 2, 2), 0);
    s.settingsConfirm(button, true);
    auto done = button.image(UIKit::UIControlState::normal());
    // The factor 2 is written out, so these coordinates hold for an image drawn at scale 2:
    // (18.07, 25) becomes pixel (36, 50), on the check's stroke.
    const auto check = done->cgImage()->pixel(int(18.07 * 2), int(25.0 * 2));
    EXPECT_EQ(check.alpha, 255);
    EXPECT_GT(check.red, 240);
    // Pixel (40, 18) lies on the disc above the check. White would have a green value near 255, so
    // a low one shows that the disc's own colour is seen here.
    const auto disc = done->cgImage()->pixel(int(20 * 2), int(9 * 2));
    EXPECT_EQ(disc.alpha, 255);
    EXPECT_LT(disc.green, 120) << "the disc is in the confirm colour";
    EXPECT_EQ(alphaAt(*done, 2, 2), 0);
}

TEST_F(ConsentCells, DefaultTextLabelAndButtonStyles) {
    const auto s = TestConsent::style();
    const auto url = *Foundation::URL::string("https://legal.test/privacy");
    UIKit::UITextView text;
    s.cellDescription(text, "Read our <pp>privacy policy</pp>.", {});
    EXPECT_EQ(text.text(), "Read our privacy policy.");
    // "Read our " takes nine characters once the tags are gone, so index 10 falls inside "privacy"
    // and index 2, used below, inside "Read".
    EXPECT_FALSE(text.attributedText().linkAt(10).has_value()) << "no address: no link";
    EXPECT_FALSE(text.isScrollEnabled());
    // The text view is the one styled above, so the banner style must turn scrolling back on as
    // well as add the link.
    s.bannerContent(text, "Read our <pp>privacy policy</pp>.", {{"pp", url}});
    EXPECT_EQ(text.attributedText().linkAt(10), url.absoluteString());
    EXPECT_FALSE(text.attributedText().linkAt(2).has_value());
    EXPECT_TRUE(text.isScrollEnabled());
    EXPECT_FALSE(text.isEditable());
    // UIKit lets links in a text view be tapped only while the text is selectable, so selection
    // stays on although editing is off.
    EXPECT_TRUE(text.isSelectable());

    UIKit::UILabel label;
    s.bannerTitle(label, "A title");
    EXPECT_EQ(label.numberOfLines(), 3);
    EXPECT_TRUE(label.adjustsFontSizeToFitWidth());
    EXPECT_DOUBLE_EQ(label.minimumScaleFactor(), 0.7);

    UIKit::UIButton customize, cancel;
    s.bannerCustomize(customize, "Customize");
    // The cast reads the background colour as a plain view's.
    EXPECT_EQ(static_cast<UIKit::UIView&>(customize).backgroundColor(), UIKit::UIColor::clear());
    EXPECT_EQ(customize.layer().cornerRadius, 8);
    s.settingsCancel(cancel, "CANCEL");
    EXPECT_EQ(static_cast<UIKit::UIView&>(cancel).backgroundColor(), UIKit::UIColor::white())
        << "the cancel button takes the top bar's colour";
}

TEST_F(ConsentCells, BasicCellSizeFramesAndFixedSwitch) {
    auto cell = std::make_shared<Mivell::BasicCell>();
    EXPECT_EQ(cell->sizeThatFits({375, 0}), (UIKit::CGSize{0, 0})) << "no model: the row collapses";
    // The second pass sets an equal model on a cell that already has one; the switch must stay on
    // and locked.
    for (int i = 0; i < 2; ++i) {
        cell->setModel(Mivell::BasicCellVM(TestConsent::style()));
        EXPECT_TRUE(cell->toggle->isOn());
        EXPECT_FALSE(cell->toggle->isEnabled());
    }
    // The largest double stands for an unlimited height, so the labels report the full height of
    // their wrapped text.
    const double inf = std::numeric_limits<double>::max();
    const double t = cell->title->sizeThatFits({304, inf}).height, s = cell->subtitle->sizeThatFits({304, inf}).height;
    ASSERT_GT(t, 0);
    ASSERT_GT(s, 0);
    // The height is 25 above the title, 7 between the texts and 8 below. Texts of 20 and 40 points
    // would give 100.
    EXPECT_EQ(cell->sizeThatFits({375, 0}), (UIKit::CGSize{375, 25 + t + 7 + s + 8}));
    cell->setFrame({0, 0, 375, 25 + t + 7 + s + 8});
    cell->layoutIfNeeded();
    EXPECT_EQ(cell->title->frame(), (UIKit::CGRect{0, 25, 304, t}));
    EXPECT_EQ(cell->subtitle->frame(), (UIKit::CGRect{0, 25 + t + 7, 304, s}));
    // The switch sits 2 points from the right edge and is centred on the block of both texts. With
    // heights 20 and 40 the block is 67 high, so the switch starts at 25 + (67 - 31) / 2 = 43.
    EXPECT_EQ(cell->toggle->frame(), (UIKit::CGRect{375 - 2 - 51, 25 + (s + 7 + t - 31) / 2, 51, 31}));
}

TEST_F(ConsentCells, DescriptionCellIsItsTextsHeightAndLinksThePolicy) {
    auto cell = std::make_shared<Mivell::DescriptionCell>();
    const auto a = *Foundation::URL::string("https://legal.test/privacy"), b = *Foundation::URL::string("https://other.test/pp");
    cell->setModel(Mivell::DescriptionCellVM(TestConsent::style(), a));
    const auto size = cell->sizeThatFits({335, 0});
    EXPECT_EQ(size.width, 335);
    EXPECT_EQ(size.height, cell->descriptionTextView->sizeThatFits({335, std::numeric_limits<double>::max()}).height);
    // Comparing two measured heights would also pass if both were zero, so a lower bound is
    // checked too.
    EXPECT_GT(size.height, 40);
    const auto& shown = cell->descriptionTextView->attributedText();
    const auto at = shown.string().find("privacy policy");
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(shown.linkAt(at + 2), a.absoluteString());
    // Only the address differs between the two models. The wording and size stay the same, so the
    // position found earlier remains valid, but the link has to change.
    cell->setModel(Mivell::DescriptionCellVM(TestConsent::style(), b));
    EXPECT_EQ(cell->sizeThatFits({335, 0}), size);
    EXPECT_EQ(cell->descriptionTextView->attributedText().linkAt(at + 2), b.absoluteString());
}

TEST_F(ConsentCells, CategoryRowHeightFollowsExpansion) {
    auto cell = std::make_shared<Mivell::ExpandableCell>();
    EXPECT_EQ(cell->sizeThatFits({335, 0}), (UIKit::CGSize{0, 0}));
    const auto trackers = std::vector{tracker("a", Category::analytics, Consent::accepted, "First"),
                                      tracker("b", Category::analytics, Consent::denied, "Second")};
    cell->setModel(category(false, trackers));
    EXPECT_TRUE(cell->toggle->isOn()) << "one accepted tracker: the model says on";
    const double collapsed = cell->sizeThatFits({335, 0}).height;
    // No layout is forced before this frame is read, so setting the model or measuring the cell
    // must already have placed the subtitle.
    EXPECT_EQ(collapsed, cell->subtitle->frame().maxY() + 8);
    ASSERT_EQ(cell->subCells.size(), 2u);
    for (const auto& sub : cell->subCells) {
        EXPECT_TRUE(sub->isHidden());
        EXPECT_EQ(sub->frame().height(), 0);
    }
    // This copies the list, so the earlier sub-rows can still be compared after the cell changes
    // its own.
    const auto kept = cell->subCells;
    cell->setModel(category(true, trackers));
    EXPECT_EQ(cell->subCells, kept) << "the same number of trackers keeps the sub-rows";
    double added = 0;
    for (const auto& sub : cell->subCells) {
        EXPECT_FALSE(sub->isHidden());
        // A sub-row's title has 335 - 10 - 71 = 254 points of width, and the row adds 33 to its
        // height. Two titles of 20 points would add 106.
        added += sub->title->sizeThatFits({335 - 10 - 71, std::numeric_limits<double>::max()}).height + 33;
    }
    EXPECT_EQ(cell->sizeThatFits({335, 0}).height, collapsed + added);
    EXPECT_FALSE(cell->subCells[1]->toggle->isOn());
    EXPECT_EQ(cell->subCells[0]->title->text(), "First");

    // Going from two trackers to one changes the count, which is what makes the cell build new
    // sub-rows.
    cell->setModel(category(true, {trackers[0]}));
    ASSERT_EQ(cell->subCells.size(), 1u);
    EXPECT_NE(cell->subCells[0], kept[0]) << "another count rebuilds them";
}

TEST_F(ConsentCells, CategoryRowReportsTouchesOnlyWithAModel) {
    auto cell = std::make_shared<Mivell::ExpandableCell>();
    std::vector<std::string> reports;
    cell->didToggle = [&](Category c, bool on) { reports.push_back("category " + std::string(Mivell::toString(c)) + (on ? " on" : " off")); };
    cell->didTapExpandButton = [&](Category) { reports.push_back("expand"); };
    cell->didToggleSubCell = [&](const Mivell::TrackingConsentState::Tracker& t, bool on) { reports.push_back(t.info.id + (on ? " on" : " off")); };
    cell->didTapInfoButton = [&](const Mivell::TrackingConsentState::Tracker& t) { reports.push_back("info " + t.info.id); };
    // Laying out a cell that has no model must work too, before its controls are touched.
    cell->layoutIfNeeded();
    cell->toggle->sendActions(UIKit::UIControl::Events::valueChanged());
    cell->expandButton->sendActions(UIKit::UIControl::Events::touchUpInside());
    EXPECT_TRUE(reports.empty()) << "no model: touches are ignored";

    cell->setModel(category(true, {tracker("a", Category::analytics, Consent::undefined)}));
    // The count is taken after the first model, so it already includes the layout that model
    // needed.
    const int layouts = cell->layoutRequests();
    cell->setModel(category(true, {tracker("a", Category::analytics, Consent::undefined)}));
    EXPECT_EQ(cell->layoutRequests(), layouts) << "an equal model asks for no layout";

    // Setting a switch in code sends no event in UIKit, so the change is announced separately. The
    // report has to carry the switch's new state, not the model's, which is still off.
    cell->toggle->setOn(true);
    cell->toggle->sendActions(UIKit::UIControl::Events::valueChanged());
    cell->expandButton->sendActions(UIKit::UIControl::Events::touchUpInside());
    cell->subCells[0]->toggle->setOn(true);
    cell->subCells[0]->toggle->sendActions(UIKit::UIControl::Events::valueChanged());
    cell->subCells[0]->infoButton->sendActions(UIKit::UIControl::Events::touchUpInside());
    // The whole list is compared, so a doubled report or a wrong order fails as well as a missing
    // one.
    EXPECT_EQ(reports, (std::vector<std::string>{"category analytics on", "expand", "a on", "info a"}));
}
