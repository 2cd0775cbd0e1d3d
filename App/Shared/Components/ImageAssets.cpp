/*
 * Turns asset names into images from the app's resource bundle and lists the known assets.
 * imageForAsset() passes on an empty result when the lookup finds nothing, while
 * ImageAsset::image() is built on it and stops the program in that case. Callers that can cope
 * with a missing picture therefore use the free function, and those that cannot use the method.
 */
#include "App/Shared/Components/ImageAssets.hpp"

#include "App/Resources/VeveZoderidiv.hpp"
#include "Platform/Runtime/FatalError.hpp"

std::shared_ptr<UIKit::UIImage> imageForAsset(const ImageAsset& asset) {
    return UIKit::UIImage::named(asset.name, VeveZoderidiv::bundle());
}

std::shared_ptr<UIKit::UIImage> ImageAsset::image() const {
    auto found = imageForAsset(*this);
    if (!found) Runtime::fatalError("Unable to load image asset named " + name + ".");
    return found;
}

const std::vector<ImageAsset>& Assets::allImages() {
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid. The entries are copies of the constants, written out by hand: a constant added
    // to the header does not appear here until it is added to this list too. The order is this
    // list's own and differs from the header's, where the MeetOndessa group is declared last.
    static const std::vector<ImageAsset> list{
        logo,
        buttonsCloseWhiteFull,
        classFeedbackNegative,
        classFeedbackNeutral,
        classFeedbackPositive,
        coachQuenby01,
        coachQuenby02,
        coachQuenby03,
        coachQuenby04,
        coachQuenby05,
        coachQuenby06,
        coachQuenby07,
        coachOrvan01,
        coachOrvan02,
        coachOrvan03,
        coachOrvan04,
        coachOrvan05,
        coachTessaly01,
        coachTessaly02,
        coachTessaly03,
        coachTessaly04,
        coachTessaly05,
        commandCenterIcon,
        buttonsBackAccent,
        coursePickerCompletedTick,
        closeAccent,
        homeCompletedCheckmark,
        homeFollowOnInstagramGlyph,
        moreClassesDailyIcon,
        moreClassesFreeIcon,
        sectionsHeaderIconChange,
        sectionsHeaderIconSettings,
        logoPurple,
        airplayButton,
        ambientSoundsAmbientNo,
        closeButton,
        skimControlBack,
        skimControlForwards,
        skimControlPauseGlyph,
        skimControlPlayGlyph,
        voiceoverButton,
        voiceoverButtonDisabled,
        MeetOndessa::group1Cell1,
        MeetOndessa::group1Cell2,
        MeetOndessa::group1Cell3,
        MeetOndessa::group2Cell1,
        MeetOndessa::group2Cell2,
        MeetOndessa::group2Cell3,
        MeetOndessa::group3Cell1,
        MeetOndessa::group3Cell2,
        MeetOndessa::group3Cell3,
        MeetOndessa::headerImage,
        checkmarkOFF,
        checkmarkON,
        difficulty1,
        difficulty1S,
        difficulty2,
        difficulty2S,
        difficulty3,
        difficulty3S,
        difficulty4,
        difficulty4S,
        filter,
        filterActive,
        filterSelected,
        filterSelectedActive,
        fullScreenIconClose,
        playerFullScreenIcon,
        privacyPolicy,
        profileAboutYouButton,
        profileChangeCoachButton,
        profileContactButton,
        profileInstagramButton,
        profileMeetOndessaButton,
        profilePrivacyButton,
        profileRemindersButton,
        profileReviewButton,
        radioOff,
        radioOn,
        homeHome,
        homePoses,
        homeProfile,
        posesHome,
        posesPoses,
        posesProfile,
        profileHome,
        profilePoses,
        profileProfile,
        tabbarBackgroundImage,
        tabbarBackgroundShadow,
    };
    return list;
}

const std::vector<ImageAsset>& Images::allImages() {
    // A static empty list, because the function returns a reference and a local one would be gone
    // on return.
    static const std::vector<ImageAsset> none;
    return none;
}
