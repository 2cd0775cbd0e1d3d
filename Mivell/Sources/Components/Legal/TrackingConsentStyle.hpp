#pragma once

#include "Platform/UIKit/UIColor.hpp"
#include "Platform/UIKit/UIFont.hpp"
#include "Platform/UIKit/UIImage.hpp"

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
    };

    // Defaults: the system font at 13 and 15 points, regular and semibold,
    // and the bold system font at 32 points.
    struct Fonts {
        UIKit::UIFontPtr r13, r15, sb13, sb15, b32;

        Fonts(UIKit::UIFontPtr r13 = nullptr, UIKit::UIFontPtr r15 = nullptr, UIKit::UIFontPtr sb13 = nullptr,
              UIKit::UIFontPtr sb15 = nullptr, UIKit::UIFontPtr b32 = nullptr);

        // Font by font, as fonts compare.
        friend bool operator==(const Fonts& a, const Fonts& b);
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
    };

    TrackingConsentStyle(Palette palette, Fonts fonts, Images images)
        : palette(std::move(palette)), fonts(std::move(fonts)), images(std::move(images)) {}

    Palette palette;
    Fonts fonts;
    Images images;

    friend bool operator==(const TrackingConsentStyle&, const TrackingConsentStyle&) = default;
};

} // namespace Mivell
