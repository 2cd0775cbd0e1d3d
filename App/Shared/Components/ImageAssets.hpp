/*
 * Gives the app's image sets named constants, so that screens need not repeat the lookup strings.
 * An asset holds just its name; the picture is looked up when image() or imageForAsset() is
 * called, so defining the constants loads no images. A new image set needs a constant here and an
 * entry in the list returned by Assets::allImages(), which is kept by hand in the source file.
 */
#pragma once

#include "Platform/UIKit/Drawing/UIImage.hpp"

#include <memory>
#include <string>
#include <vector>

// An image set of the app's resource bundle, by the name screens look it up
// with (a folder prefix included). Two assets with the same name are equal.
struct ImageAsset {
    // This string is what the bundle lookup receives, so it has to match the image set's name
    // there. The struct is an aggregate with this as its one data member, which is why the
    // constants below can be written with a single string in braces.
    std::string name;

    // The image from the resource bundle; a missing one stops the program with
    // "Unable to load image asset named <name>.".
    std::shared_ptr<UIKit::UIImage> image() const;

    // The defaulted comparison looks at the name alone, without loading either image.
    friend bool operator==(const ImageAsset&, const ImageAsset&) = default;
};

// The asset's image from the resource bundle, or none.
std::shared_ptr<UIKit::UIImage> imageForAsset(const ImageAsset& asset);

// The image sets of the bundle's asset catalogue.
namespace Assets {
// Being inline, each constant is a single object shared by the source files that include this
// header. The lookup string here starts with a capital while the constant does not: renaming the
// constant leaves the lookup as it is, but changing the string changes which image is asked for.
inline const ImageAsset logo{"Logo"};
inline const ImageAsset buttonsCloseWhiteFull{"buttonsCloseWhiteFull"};
inline const ImageAsset classFeedbackNegative{"classFeedbackNegative"};
inline const ImageAsset classFeedbackNeutral{"classFeedbackNeutral"};
inline const ImageAsset classFeedbackPositive{"classFeedbackPositive"};
// The coach sets are numbered from 01 with a two-digit suffix, and the sets differ in length: this
// one runs to 07, the next two to 05. Code that builds a name from a number has to respect both
// the leading zero and the set's own limit.
inline const ImageAsset coachQuenby01{"coachQuenby01"};
inline const ImageAsset coachQuenby02{"coachQuenby02"};
inline const ImageAsset coachQuenby03{"coachQuenby03"};
inline const ImageAsset coachQuenby04{"coachQuenby04"};
inline const ImageAsset coachQuenby05{"coachQuenby05"};
inline const ImageAsset coachQuenby06{"coachQuenby06"};
inline const ImageAsset coachQuenby07{"coachQuenby07"};
inline const ImageAsset coachOrvan01{"coachOrvan01"};
inline const ImageAsset coachOrvan02{"coachOrvan02"};
inline const ImageAsset coachOrvan03{"coachOrvan03"};
inline const ImageAsset coachOrvan04{"coachOrvan04"};
inline const ImageAsset coachOrvan05{"coachOrvan05"};
inline const ImageAsset coachTessaly01{"coachTessaly01"};
inline const ImageAsset coachTessaly02{"coachTessaly02"};
inline const ImageAsset coachTessaly03{"coachTessaly03"};
inline const ImageAsset coachTessaly04{"coachTessaly04"};
inline const ImageAsset coachTessaly05{"coachTessaly05"};
inline const ImageAsset commandCenterIcon{"commandCenterIcon"};
inline const ImageAsset buttonsBackAccent{"buttonsBackAccent"};
inline const ImageAsset coursePickerCompletedTick{"coursePickerCompletedTick"};
inline const ImageAsset closeAccent{"closeAccent"};
inline const ImageAsset homeCompletedCheckmark{"homeCompletedCheckmark"};
// MessageBubble asks for this image with the same string written out, not through this constant,
// so a change of the name has to be made in both places.
inline const ImageAsset homeFollowOnInstagramGlyph{"homeFollowOnInstagramGlyph"};
inline const ImageAsset moreClassesDailyIcon{"moreClassesDailyIcon"};
inline const ImageAsset moreClassesFreeIcon{"moreClassesFreeIcon"};
inline const ImageAsset sectionsHeaderIconChange{"sectionsHeaderIconChange"};
inline const ImageAsset sectionsHeaderIconSettings{"sectionsHeaderIconSettings"};
inline const ImageAsset logoPurple{"logoPurple"};
inline const ImageAsset airplayButton{"airplayButton"};
inline const ImageAsset ambientSoundsAmbientNo{"ambientSoundsAmbientNo"};
inline const ImageAsset closeButton{"closeButton"};
inline const ImageAsset skimControlBack{"skimControlBack"};
inline const ImageAsset skimControlForwards{"skimControlForwards"};
inline const ImageAsset skimControlPauseGlyph{"skimControlPauseGlyph"};
inline const ImageAsset skimControlPlayGlyph{"skimControlPlayGlyph"};
inline const ImageAsset voiceoverButton{"voiceoverButton"};
inline const ImageAsset voiceoverButtonDisabled{"voiceoverButtonDisabled"};
inline const ImageAsset checkmarkOFF{"checkmarkOFF"};
inline const ImageAsset checkmarkON{"checkmarkON"};
inline const ImageAsset difficulty1{"difficulty1"};
// Each of the four numbered images has a second one whose name adds an S; the two are separate
// image sets with separate lookups.
inline const ImageAsset difficulty1S{"difficulty1S"};
inline const ImageAsset difficulty2{"difficulty2"};
inline const ImageAsset difficulty2S{"difficulty2S"};
inline const ImageAsset difficulty3{"difficulty3"};
inline const ImageAsset difficulty3S{"difficulty3S"};
inline const ImageAsset difficulty4{"difficulty4"};
inline const ImageAsset difficulty4S{"difficulty4S"};
inline const ImageAsset filter{"filter"};
inline const ImageAsset filterActive{"filterActive"};
inline const ImageAsset filterSelected{"filterSelected"};
inline const ImageAsset filterSelectedActive{"filterSelectedActive"};
inline const ImageAsset fullScreenIconClose{"fullScreenIconClose"};
inline const ImageAsset playerFullScreenIcon{"playerFullScreenIcon"};
// Another name whose capital differs from the constant's own spelling; keep the string as the
// bundle has it.
inline const ImageAsset privacyPolicy{"PrivacyPolicy"};
inline const ImageAsset profileAboutYouButton{"profileAboutYouButton"};
inline const ImageAsset profileChangeCoachButton{"profileChangeCoachButton"};
inline const ImageAsset profileContactButton{"profileContactButton"};
inline const ImageAsset profileInstagramButton{"profileInstagramButton"};
inline const ImageAsset profileMeetOndessaButton{"profileMeetOndessaButton"};
inline const ImageAsset profilePrivacyButton{"profilePrivacyButton"};
inline const ImageAsset profileRemindersButton{"profileRemindersButton"};
inline const ImageAsset profileReviewButton{"profileReviewButton"};
inline const ImageAsset radioOff{"radioOff"};
inline const ImageAsset radioOn{"radioOn"};
// These nine names combine three prefixes with three suffixes, home, poses and profile in both
// positions, so homePoses and posesHome are different images and are easily swapped by mistake.
inline const ImageAsset homeHome{"homeHome"};
inline const ImageAsset homePoses{"homePoses"};
inline const ImageAsset homeProfile{"homeProfile"};
inline const ImageAsset posesHome{"posesHome"};
inline const ImageAsset posesPoses{"posesPoses"};
inline const ImageAsset posesProfile{"posesProfile"};
inline const ImageAsset profileHome{"profileHome"};
inline const ImageAsset profilePoses{"profilePoses"};
inline const ImageAsset profileProfile{"profileProfile"};
inline const ImageAsset tabbarBackgroundImage{"tabbarBackgroundImage"};
inline const ImageAsset tabbarBackgroundShadow{"tabbarBackgroundShadow"};
namespace MeetOndessa {
// The part before the slash is the folder prefix and belongs to the lookup name. The constants
// drop it because the namespace carries it, and they also drop the underscores: group1Cell1 stands
// for group_1_cell_1.
inline const ImageAsset group1Cell1{"MeetOndessa/group_1_cell_1"};
inline const ImageAsset group1Cell2{"MeetOndessa/group_1_cell_2"};
inline const ImageAsset group1Cell3{"MeetOndessa/group_1_cell_3"};
inline const ImageAsset group2Cell1{"MeetOndessa/group_2_cell_1"};
inline const ImageAsset group2Cell2{"MeetOndessa/group_2_cell_2"};
inline const ImageAsset group2Cell3{"MeetOndessa/group_2_cell_3"};
inline const ImageAsset group3Cell1{"MeetOndessa/group_3_cell_1"};
inline const ImageAsset group3Cell2{"MeetOndessa/group_3_cell_2"};
inline const ImageAsset group3Cell3{"MeetOndessa/group_3_cell_3"};
inline const ImageAsset headerImage{"MeetOndessa/headerImage"};
} // namespace MeetOndessa

// Every asset of the catalogue, in its order.
const std::vector<ImageAsset>& allImages();
} // namespace Assets

// The generated namespace without images of its own.
namespace Images {
// Has the same name as the function in Assets, so callers must qualify it; this one returns an
// empty list.
const std::vector<ImageAsset>& allImages();
} // namespace Images
