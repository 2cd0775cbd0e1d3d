/*
 * Checks that the bundled images, animations, media and fonts load under the names the app asks
 * for. The image and animation tests read from a shared bundle, and a global test environment
 * registered during static initialisation gives gtest the chance to prepare it before the first
 * test. Failed lookups are covered as well: the plain lookup functions return empty, while the
 * accessors stop the process with the name in the message.
 */
#include "App/Shared/Components/FontFamily.hpp"
#include "App/Shared/Components/ImageAssets.hpp"
#include "App/Shared/Components/VeveZoderidiv.hpp"
#include "App/Tests/Support/ScreenHarness.hpp"
#include "Platform/AVFoundation/AVAudioPlayer.hpp"
#include "Platform/AnimationPlayer/Animation.hpp"
#include "Tools/TestSupport/TestSupport.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>


namespace {

// Screens run from the app's bundle, which the build fills.
const auto* const appBundle = ::testing::AddGlobalTestEnvironment(new ScreenHarness::AppBundle);

} // namespace

TEST(ImageAssets, EveryCatalogueAndScreenNameResolvesToADrawnImage) {
    const auto& all = Assets::allImages();
    ASSERT_EQ(all.size(), 90u);
    EXPECT_EQ(all.front(), Assets::logo);
    // Fixed positions pin the catalogue's order, so an asset inserted earlier in the list shifts
    // the middle checks as well as the count.
    EXPECT_EQ(all[42], Assets::MeetOndessa::group1Cell1);
    EXPECT_EQ(all[51], Assets::MeetOndessa::headerImage);
    EXPECT_EQ(all.back(), Assets::tabbarBackgroundShadow);
    EXPECT_TRUE(Images::allImages().empty());
    std::set<std::string> names;
    for (const auto& asset : all) {
        names.insert(asset.name);
        auto image = asset.image();
        // This has to be an ASSERT, because the next line dereferences the image.
        ASSERT_TRUE(image && image->cgImage()) << asset.name;
        EXPECT_GT(image->size().width, 0) << asset.name;
    }
    // A set drops repeats, so 90 assets with one name used twice would leave 89 entries here.
    EXPECT_EQ(names.size(), 90u) << "names are unique";
    // Names the screens use beside the catalogue, and the lookup forms.
    for (const char* name : {"whiteMask", "whiteMaskiPad", "fullScreenIconClose.png", "MeetOndessa/headerImage"})
        EXPECT_TRUE(UIKit::UIImage::named(name, VeveZoderidiv::bundle())) << name;
    // The folder is part of the name: "MeetOndessa/headerImage" resolves above, the bare file name
    // does not.
    EXPECT_FALSE(UIKit::UIImage::named("headerImage", VeveZoderidiv::bundle()));
    EXPECT_EQ((ImageAsset{"closeAccent"}), Assets::closeAccent);
    // The artwork is cropped to 600 × 600 for the lock screen.
    EXPECT_EQ(Assets::commandCenterIcon.image()->size(), (UIKit::CGSize{600, 600}));
}

TEST(ImageAssets, AMissingImageStopsWithItsName) {
    EXPECT_FALSE(imageForAsset(ImageAsset{"noSuchImage"}));
    ZAVE_EXPECT_FATAL((void)ImageAsset{"noSuchImage"}.image(), "Unable to load image asset named noSuchImage.");
}

TEST(ImageAssets, TheBundleCarriesTheAnimationsAndMediaStubs) {
    auto bundle = VeveZoderidiv::bundle();
    EXPECT_EQ(bundle, VeveZoderidiv::bundle());
    for (const char* animation : {"spinner", "regenerationSpinner"}) {
        auto path = bundle->pathForResource(animation, "json", "Animations");
        ASSERT_TRUE(path) << animation;
        std::ifstream in(*path);
        // The extra parentheses around the first iterator keep the compiler from reading this line
        // as a function declaration.
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        auto parsed = AnimationPlayer::Animation::parse(text);
        ASSERT_TRUE(parsed) << animation << " does not read as an animation";
        EXPECT_FALSE(parsed->layers.empty()) << animation;
    }
    EXPECT_TRUE(bundle->pathForResource("landing", "mp4"));
    EXPECT_TRUE(bundle->pathForResource("classIntro", "mov"));
    auto audio = bundle->pathForResource("introAudio", "mp3");
    ASSERT_TRUE(audio);
    EXPECT_TRUE(AVFoundation::AVAudioPlayer::make(Foundation::URL::fileURLWithPath(audio->string())))
        << "the audio stub reads as audio";
}

TEST(FontFamily, TheAppFamilyResolvesAndTheOthersStopWithTheirNames) {
    EXPECT_EQ(FontFamily::allCustomFonts().size(), 20u);
    EXPECT_EQ(FontFamily::allCustomFonts().front(), FontFamily::JosefinSans::bold);
    EXPECT_EQ(FontFamily::allCustomFonts().back(), FontFamily::Muli::semiBold);
    for (const auto& accessor : FontFamily::Muli::all()) {
        auto font = accessor.font(16);
        EXPECT_EQ(font->fontName(), accessor.name);
        EXPECT_EQ(font->familyName(), "Muli");
        EXPECT_EQ(font->pointSize(), 16);
    }
    // The second call requires that repeated registration is tolerated. Montserrat still yields no
    // font afterwards, so registering does not supply a face that cannot be found.
    FontFamily::registerAllCustomFonts();
    FontFamily::registerAllCustomFonts();
    EXPECT_FALSE(fontForAccessor(FontFamily::Montserrat::bold, 12));
    ZAVE_EXPECT_FATAL((void)FontFamily::JosefinSans::bold.font(12),
                      "Unable to initialize font 'JosefinSans-Bold' (Josefin Sans)");
}
