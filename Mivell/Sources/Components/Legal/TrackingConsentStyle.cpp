#include "Mivell/Sources/Components/Legal/TrackingConsentStyle.hpp"

namespace Mivell {

namespace {
bool sameFont(const UIKit::UIFontPtr& a, const UIKit::UIFontPtr& b) { return a == b || (a && b && *a == *b); }

// The icons are drawn by the consent screens; until a screen draws one, the
// default gives an image without a bitmap.
ColoredImage defaultIcon() {
    return {"id", [](const UIKit::UIColor&) { return std::make_shared<UIKit::UIImage>(); }};
}
} // namespace

TrackingConsentStyle::Palette::Palette(UIKit::UIColor primary, UIKit::UIColor white, UIKit::UIColor dirtyWhite,
                                       UIKit::UIColor lightGray, UIKit::UIColor darkGray, UIKit::UIColor dirtyBlack,
                                       const Overrides& o)
    : primary(primary), white(white), dirtyWhite(dirtyWhite), lightGray(lightGray), darkGray(darkGray),
      dirtyBlack(dirtyBlack), cellTitle(o.cellTitle.value_or(darkGray)), cellSubtitle(o.cellSubtitle.value_or(darkGray)),
      cellToggle(o.cellToggle.value_or(primary)), expandButton(o.expandButton.value_or(darkGray)),
      subcellTitle(o.subcellTitle.value_or(darkGray)), subcellInfo(o.subcellInfo.value_or(lightGray)),
      url(o.url.value_or(primary)), cellDescription(o.cellDescription.value_or(darkGray)),
      bannerViewBackground(o.bannerViewBackground.value_or(white)), bannerTitle(o.bannerTitle.value_or(dirtyBlack)),
      bannerClose(o.bannerClose.value_or(white)), bannerContent(o.bannerContent.value_or(darkGray)),
      bannerAcceptAllTitle(o.bannerAcceptAllTitle.value_or(white)),
      bannerAcceptAllBackground(o.bannerAcceptAllBackground.value_or(primary)),
      bannerCustomizeTitle(o.bannerCustomizeTitle.value_or(lightGray)),
      bannerCustomizeBackground(o.bannerCustomizeBackground.value_or(UIKit::UIColor::clear())),
      settingsViewBackground(o.settingsViewBackground.value_or(dirtyWhite)),
      settingsTopBarBackground(o.settingsTopBarBackground.value_or(white)),
      settingsDivider(o.settingsDivider.value_or(lightGray)), settingsCancel(o.settingsCancel.value_or(lightGray)),
      settingsTitle(o.settingsTitle.value_or(darkGray)), settingsConfirm(o.settingsConfirm.value_or(primary)),
      settingsAcceptAllTitle(o.settingsAcceptAllTitle.value_or(white)),
      settingsAcceptAllBackground(o.settingsAcceptAllBackground.value_or(primary)),
      settingsDenyNonEssentialTitle(o.settingsDenyNonEssentialTitle.value_or(lightGray)),
      settingsDenyNonEssentialBackground(o.settingsDenyNonEssentialBackground.value_or(white)),
      settingsDenyNonEssentialBorder(o.settingsDenyNonEssentialBorder.value_or(lightGray)) {}

TrackingConsentStyle::Fonts::Fonts(UIKit::UIFontPtr r13, UIKit::UIFontPtr r15, UIKit::UIFontPtr sb13,
                                   UIKit::UIFontPtr sb15, UIKit::UIFontPtr b32)
    : r13(r13 ? r13 : UIKit::UIFont::systemFont(13)), r15(r15 ? r15 : UIKit::UIFont::systemFont(15)),
      sb13(sb13 ? sb13 : UIKit::UIFont::systemFont(13, UIKit::UIFont::Weight::semibold)),
      sb15(sb15 ? sb15 : UIKit::UIFont::systemFont(15, UIKit::UIFont::Weight::semibold)),
      b32(b32 ? b32 : UIKit::UIFont::boldSystemFont(32)) {}

bool operator==(const TrackingConsentStyle::Fonts& a, const TrackingConsentStyle::Fonts& b) {
    return sameFont(a.r13, b.r13) && sameFont(a.r15, b.r15) && sameFont(a.sb13, b.sb13) && sameFont(a.sb15, b.sb15) &&
           sameFont(a.b32, b.b32);
}

TrackingConsentStyle::Images::Images(std::shared_ptr<UIKit::UIImage> banner, std::optional<ColoredImage> chevOpen,
                                     std::optional<ColoredImage> chevClosed, std::optional<ColoredImage> info,
                                     std::optional<ColoredImage> close, std::optional<ColoredImage> done)
    : banner(std::move(banner)), chevOpen(chevOpen.value_or(defaultIcon())),
      chevClosed(chevClosed.value_or(defaultIcon())), info(info.value_or(defaultIcon())),
      close(close.value_or(defaultIcon())), done(done.value_or(defaultIcon())) {}

bool operator==(const TrackingConsentStyle::Images& a, const TrackingConsentStyle::Images& b) {
    return a.banner == b.banner && a.chevOpen == b.chevOpen && a.chevClosed == b.chevClosed && a.info == b.info &&
           a.close == b.close && a.done == b.done;
}

} // namespace Mivell
