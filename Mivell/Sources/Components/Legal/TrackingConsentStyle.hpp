#pragma once

#include "Mivell/Sources/Components/Legal/Consent/ConsentElementStyles.hpp"
#include "Platform/UIKit/Drawing/UIColor.hpp"
#include "Platform/UIKit/Text/UIFont.hpp"
#include "Platform/UIKit/Drawing/UIImage.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace Mivell {

// An image drawn in a given colour; compared by `id` alone.
struct ColoredImage {
    std::string id;
    std::function<std::shared_ptr<UIKit::UIImage>(const UIKit::UIColor&)> image;
    friend bool operator==(const ColoredImage& a, const ColoredImage& b) { return a.id == b.id; }
};

// The look of the consent banner and the privacy settings, as the app gives
// it: the palette, the fonts and the images the screens are drawn with.
struct TrackingConsentStyle {
    // Six base colours, and 27 that fall back to one of them (or clear).
    struct Palette {
        UIKit::UIColor primary, white, dirtyWhite, lightGray, darkGray, dirtyBlack;
        UIKit::UIColor cellTitle, cellSubtitle, cellToggle, expandButton, subcellTitle, subcellInfo, url, cellDescription;
        UIKit::UIColor bannerViewBackground, bannerTitle, bannerClose, bannerContent, bannerAcceptAllTitle,
            bannerAcceptAllBackground, bannerCustomizeTitle, bannerCustomizeBackground;
        UIKit::UIColor settingsViewBackground, settingsTopBarBackground, settingsDivider, settingsCancel, settingsTitle,
            settingsConfirm, settingsAcceptAllTitle, settingsAcceptAllBackground, settingsDenyNonEssentialTitle,
            settingsDenyNonEssentialBackground, settingsDenyNonEssentialBorder;

        // The colours that are not the six base ones, each optional.
        struct Overrides {
            std::optional<UIKit::UIColor> cellTitle, cellSubtitle, cellToggle, expandButton, subcellTitle, subcellInfo, url,
                cellDescription;
            std::optional<UIKit::UIColor> bannerViewBackground, bannerTitle, bannerClose, bannerContent,
                bannerAcceptAllTitle, bannerAcceptAllBackground, bannerCustomizeTitle, bannerCustomizeBackground;
            std::optional<UIKit::UIColor> settingsViewBackground, settingsTopBarBackground, settingsDivider,
                settingsCancel, settingsTitle, settingsConfirm, settingsAcceptAllTitle, settingsAcceptAllBackground,
                settingsDenyNonEssentialTitle, settingsDenyNonEssentialBackground, settingsDenyNonEssentialBorder;
        };

        Palette(UIKit::UIColor primary, UIKit::UIColor white, UIKit::UIColor dirtyWhite, UIKit::UIColor lightGray,
                UIKit::UIColor darkGray, UIKit::UIColor dirtyBlack, const Overrides& overrides = {});

        friend bool operator==(const Palette&, const Palette&) = default;
        // The 33 colours' hashes combined in order.
        std::size_t hashValue() const;
    };

    // Defaults: the system font at 13 and 15 points, regular and semibold,
    // and the bold system font at 32 points.
    struct Fonts {
        UIKit::UIFontPtr r13, r15, sb13, sb15, b32;

        Fonts(UIKit::UIFontPtr r13 = nullptr, UIKit::UIFontPtr r15 = nullptr, UIKit::UIFontPtr sb13 = nullptr,
              UIKit::UIFontPtr sb15 = nullptr, UIKit::UIFontPtr b32 = nullptr);

        // Font by font, as fonts compare.
        friend bool operator==(const Fonts& a, const Fonts& b);
        std::size_t hashValue() const;
    };

    // The banner image (required) and five icons, each drawn in a colour;
    // an icon not given is the default one, whose identifier is "id".
    struct Images {
        std::shared_ptr<UIKit::UIImage> banner;
        ColoredImage chevOpen, chevClosed, info, close, done;

        explicit Images(std::shared_ptr<UIKit::UIImage> banner, std::optional<ColoredImage> chevOpen = std::nullopt,
                        std::optional<ColoredImage> chevClosed = std::nullopt, std::optional<ColoredImage> info = std::nullopt,
                        std::optional<ColoredImage> close = std::nullopt, std::optional<ColoredImage> done = std::nullopt);

        // The banner as the same object, the icons by identifier.
        friend bool operator==(const Images& a, const Images& b);
        std::size_t hashValue() const;
    };

    // The element styles an app gives itself; each one left out is the
    // default drawn from the palette, the fonts and the images.
    struct Given {
        std::optional<UILabelStyle> cellTitle, cellSubtitle;
        std::optional<UISwitchStyle> cellToggle;
        std::optional<ImageButtonStyle> cellExpandButton;
        std::optional<UILabelStyle> subcellTitle;
        std::optional<ImageButtonStyle> subcellInfoButton;
        std::optional<UITextViewStyle> cellDescription;
        std::optional<UIViewStyle> bannerView;
        std::optional<UILabelStyle> bannerTitle;
        std::optional<ImageButtonStyle> bannerClose;
        std::optional<UIImageViewStyle> bannerHeader;
        std::optional<UITextViewStyle> bannerContent;
        std::optional<UIButtonStyle> bannerAcceptAll, bannerCustomize;
        std::optional<UIViewStyle> settingsView, settingsTopBar, settingsDivider;
        std::optional<UIButtonStyle> settingsCancel;
        std::optional<UILabelStyle> settingsTitle;
        std::optional<ImageButtonStyle> settingsConfirm;
        std::optional<UIButtonStyle> settingsAcceptAll, settingsDenyNonEssential;
    };

    TrackingConsentStyle(Palette palette, Fonts fonts, Images images, const Given& given = {});

    Palette palette;
    Fonts fonts;
    Images images;

    // One look per styled view of the consent screens.
    UILabelStyle cellTitle, cellSubtitle;
    UISwitchStyle cellToggle;
    ImageButtonStyle cellExpandButton;
    UILabelStyle subcellTitle;
    ImageButtonStyle subcellInfoButton;
    UITextViewStyle cellDescription;
    UIViewStyle bannerView;
    UILabelStyle bannerTitle;
    ImageButtonStyle bannerClose;
    UIImageViewStyle bannerHeader;
    UITextViewStyle bannerContent;
    UIButtonStyle bannerAcceptAll, bannerCustomize;
    UIViewStyle settingsView, settingsTopBar, settingsDivider;
    UIButtonStyle settingsCancel;
    UILabelStyle settingsTitle;
    ImageButtonStyle settingsConfirm;
    UIButtonStyle settingsAcceptAll, settingsDenyNonEssential;

    // The 22 element styles, identifier by identifier (the inputs they were
    // drawn from are in their identifiers).
    friend bool operator==(const TrackingConsentStyle& a, const TrackingConsentStyle& b);
    std::size_t hashValue() const;
};

// The five icons the consent screens draw by default, each in the colour
// given, with the identifier "id".
namespace ConsentIcons {
ColoredImage chevOpen();   // 13 × 8, a chevron pointing up
ColoredImage chevClosed(); // 13 × 8, a chevron pointing down
ColoredImage info();       // 20 × 20, an "i" in a circle
ColoredImage close();      // 36 × 36, a cross
ColoredImage done();       // 40 × 40, a white check on a disc
} // namespace ConsentIcons

} // namespace Mivell
