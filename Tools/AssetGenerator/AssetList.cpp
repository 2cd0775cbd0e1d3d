/*
 * Builds the ordered list of images that the generator draws, each with its name, size in points,
 * way of drawing and scales. Three small helpers fill in the common cases and makeList appends the
 * entries one by one, with loops where names follow a pattern. The list is built on the first call
 * to assets() and shared after that. The shape names are plain strings that must match those in
 * glyphPath, which ends the run on an unknown one.
 */
#include "Tools/AssetGenerator/AssetList.hpp"

namespace AssetGenerator {

namespace {

// The scales are left out here and in the helpers below, so they keep the default of 2 and 3.
Asset photo(std::string name, double w, double h) { return {std::move(name), w, h, Drawing::photo, "", false}; }
// Always square. The highlighted flag turns the ink from grey to purple, and a few shapes, such as
// the box and the ring, also gain a mark.
Asset glyph(std::string name, double side, std::string shape, bool highlighted = false) {
    return {std::move(name), side, side, Drawing::glyph, std::move(shape), highlighted};
}
// The glyph is white on a circle, so the highlighted flag matters only to shapes that look at it
// and to the speaker's circle colour.
Asset badge(std::string name, double side, std::string shape, bool highlighted = false) {
    return {std::move(name), side, side, Drawing::badge, std::move(shape), highlighted};
}

std::vector<Asset> makeList() {
    std::vector<Asset> list;
    auto add = [&](Asset asset) { list.push_back(std::move(asset)); };
    // The set-up screen shows it alone, in a square on white: the badge
    // without the word, in the accent colour.
    add({"Logo", 100, 100, Drawing::logo, "", true});
    add(badge("buttonsCloseWhiteFull", 30, "cross"));
    add(badge("classFeedbackNegative", 60, "frown"));
    add(badge("classFeedbackNeutral", 60, "flat"));
    add(badge("classFeedbackPositive", 60, "smile"));
    for (const char* coach : {"Quenby", "Orvan", "Tessaly"}) {
        // Gives coachQuenby01 to coachQuenby07 and five pictures for each of the others. The fixed
        // "0" in the name keeps two digits only while the count stays below ten.
        int pictures = std::string(coach) == "Quenby" ? 7 : 5;
        for (int i = 1; i <= pictures; ++i) add(photo("coach" + std::string(coach) + "0" + std::to_string(i), 120, 120));
    }
    // Drawn once at 600 by 600 pixels. The scales are changed on a local copy, before it is added.
    Asset command = photo("commandCenterIcon", 600, 600);
    command.scales = {1};
    add(command);
    add(glyph("buttonsBackAccent", 24, "chevronLeft"));
    add(glyph("coursePickerCompletedTick", 20, "check"));
    add(glyph("closeAccent", 24, "cross"));
    add(badge("homeCompletedCheckmark", 20, "check"));
    add(glyph("homeFollowOnInstagramGlyph", 20, "camera"));
    add(badge("moreClassesDailyIcon", 40, "sun"));
    add(badge("moreClassesFreeIcon", 40, "star"));
    add(glyph("sectionsHeaderIconChange", 24, "arrows"));
    add(glyph("sectionsHeaderIconSettings", 24, "sliders"));
    // Wide enough (160 against 1.5 * 48 = 72) for drawLogo to add the bars beside the badge.
    add({"logoPurple", 160, 48, Drawing::logo, "", true});
    add(glyph("airplayButton", 30, "screen"));
    add({"ambientSoundsAmbientNo", 40, 40, Drawing::cutBadge, "mute", false});
    add(badge("closeButton", 30, "cross"));
    add(glyph("skimControlBack", 44, "rewind"));
    add(glyph("skimControlForwards", 44, "forward"));
    add(glyph("skimControlPauseGlyph", 44, "pause"));
    add(glyph("skimControlPlayGlyph", 44, "play"));
    add(badge("voiceoverButton", 44, "speaker", true));
    add(badge("voiceoverButtonDisabled", 44, "speaker"));
    for (int group = 1; group <= 3; ++group)
        for (int cell = 1; cell <= 3; ++cell) {
            // The middle cell of each group is landscape, 320 by 240, and the outer two are
            // portrait, 240 by 320.
            bool vertical = cell != 2;
            add(photo("MeetOndessa/group_" + std::to_string(group) + "_cell_" + std::to_string(cell), vertical ? 240 : 320,
                      vertical ? 320 : 240));
        }
    add(photo("MeetOndessa/headerImage", 375, 300));
    add(glyph("checkmarkOFF", 24, "box"));
    add(glyph("checkmarkON", 24, "box", true));
    // Each level has a grey image and a purple one whose name ends in S; the digit at the end of
    // the shape name sets how many bars are lit.
    for (int level = 1; level <= 4; ++level) {
        add(glyph("difficulty" + std::to_string(level), 24, "bars" + std::to_string(level)));
        add(glyph("difficulty" + std::to_string(level) + "S", 24, "bars" + std::to_string(level), true));
    }
    add(glyph("filter", 24, "funnel"));
    add(glyph("filterActive", 24, "funnelDot"));
    add(glyph("filterSelected", 24, "funnel", true));
    add(glyph("filterSelectedActive", 24, "funnelDot", true));
    add(badge("fullScreenIconClose", 30, "shrink"));
    add(badge("playerFullScreenIcon", 30, "expand"));
    add(photo("PrivacyPolicy", 120, 120));
    add(badge("profileAboutYouButton", 40, "person"));
    add(badge("profileChangeCoachButton", 40, "arrows"));
    add(badge("profileContactButton", 40, "envelope"));
    add(badge("profileInstagramButton", 40, "camera"));
    add(badge("profileMeetOndessaButton", 40, "star"));
    add(badge("profilePrivacyButton", 40, "shield"));
    add(badge("profileRemindersButton", 40, "bell"));
    add(badge("profileReviewButton", 40, "heart"));
    add(glyph("radioOff", 24, "ring"));
    // The same ring as radioOff, with a filled dot added by the highlighted flag.
    add(glyph("radioOn", 24, "ring", true));
    // Tab images: <selected tab><icon>; the selected tab's own icon is highlighted.
    for (const char* tab : {"home", "poses", "profile"})
        for (const char* icon : {"Home", "Poses", "Profile"}) {
            // Lowers the first letter so that the icon can be compared with the tab: "Home"
            // becomes "home", so homeHome is highlighted and homePoses is not.
            std::string lower(icon);
            lower[0] = static_cast<char>(lower[0] - 'A' + 'a');
            add(glyph(std::string(tab) + icon, 28, "tab" + std::string(icon), lower == tab));
        }
    add({"tabbarBackgroundImage", 375, 54, Drawing::bar, "", false});
    add({"tabbarBackgroundShadow", 375, 4, Drawing::shadow, "", false});
    add({"whiteMask", 375, 60, Drawing::mask, "", false});
    add({"whiteMaskiPad", 768, 80, Drawing::mask, "", false});
    return list;
}

} // namespace

// A local static is built once, even with several threads calling, and the reference stays good
// until the program ends.
const std::vector<Asset>& assets() {
    static const std::vector<Asset> list = makeList();
    return list;
}

} // namespace AssetGenerator
