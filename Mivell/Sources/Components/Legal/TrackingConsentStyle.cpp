/*
 * Resolves the look of the consent screens from what the app gives. Palette, Fonts and Images
 * first fill their own gaps with defaults; the TrackingConsentStyle constructor then has
 * defaultElementStyles draw a full set of element styles from them and takes, element by element,
 * the app's own style where there is one. Fallbacks are settled once, at construction, so changing
 * an input field later does not alter values already derived from it. Equality and hashing of the
 * finished style both go through the same list of identifiers, which keeps the two in agreement.
 */
#include "Mivell/Sources/Components/Legal/TrackingConsentStyle.hpp"

#include <vector>

namespace Mivell {

// Every element style not given, drawn from the three inputs.
TrackingConsentStyle::Given defaultElementStyles(const TrackingConsentStyle::Palette& palette,
                                                 const TrackingConsentStyle::Fonts& fonts,
                                                 const TrackingConsentStyle::Images& images);

namespace {
// Two null fonts are equal and a null one differs from any real one. Distinct objects are compared
// by value, and the null checks come first so that neither pointer is dereferenced when empty.
bool sameFont(const UIKit::UIFontPtr& a, const UIKit::UIFontPtr& b) { return a == b || (a && b && *a == *b); }

// Mixes one value into the running seed. The result depends on the order of the calls, so the same
// values in other fields normally hash differently. Even a zero value changes a zero seed, because
// the constant is added. The arithmetic is unsigned, so overflow wraps and is well defined.
void combine(std::size_t& seed, std::size_t value) { seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); }
std::size_t fontHash(const UIKit::UIFontPtr& font) { return font ? font->hash() : 0; }
} // namespace

// Inside the initialisers names such as darkGray mean the constructor's parameters, not the
// members. They are copied rather than moved because later initialisers read them again; moving
// one could spoil its fallbacks. Replacing darkGray, for example, also changes cellTitle,
// bannerContent and settingsTitle unless these are overridden, while overriding cellTitle changes
// that one colour alone.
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

// Null means "not given". Each font falls back on its own and never to a sibling: a custom r13
// with no sb13 still pairs with the semibold system font at 13 points, so an app with its own
// typeface has to pass all five.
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

// The banner has no fallback, so a null one stays null. The arguments of value_or are evaluated in
// any case, so the default icon functions run even for icons that were given.
TrackingConsentStyle::Images::Images(std::shared_ptr<UIKit::UIImage> banner, std::optional<ColoredImage> chevOpen,
                                     std::optional<ColoredImage> chevClosed, std::optional<ColoredImage> info,
                                     std::optional<ColoredImage> close, std::optional<ColoredImage> done)
    : banner(std::move(banner)), chevOpen(chevOpen.value_or(ConsentIcons::chevOpen())),
      chevClosed(chevClosed.value_or(ConsentIcons::chevClosed())), info(info.value_or(ConsentIcons::info())),
      close(close.value_or(ConsentIcons::close())), done(done.value_or(ConsentIcons::done())) {}

// The icons' drawing functions take no part, since std::function objects cannot be compared with
// each other; two icons with the same identifier count as equal even if they draw differently.
bool operator==(const TrackingConsentStyle::Images& a, const TrackingConsentStyle::Images& b) {
    return a.banner == b.banner && a.chevOpen == b.chevOpen && a.chevClosed == b.chevClosed && a.info == b.info &&
           a.close == b.close && a.done == b.done;
}

std::size_t TrackingConsentStyle::Palette::hashValue() const {
    std::size_t seed = 0;
    // The list holds pointers, which avoids copying the colours. It is kept by hand, whereas the
    // defaulted operator== picks up new fields by itself. A colour missing here would not break
    // the rule that equal palettes hash alike, but palettes differing only in it would collide.
    for (const UIKit::UIColor* color :
         {&primary, &white, &dirtyWhite, &lightGray, &darkGray, &dirtyBlack, &cellTitle, &cellSubtitle, &cellToggle,
          &expandButton, &subcellTitle, &subcellInfo, &url, &cellDescription, &bannerViewBackground, &bannerTitle,
          &bannerClose, &bannerContent, &bannerAcceptAllTitle, &bannerAcceptAllBackground, &bannerCustomizeTitle,
          &bannerCustomizeBackground, &settingsViewBackground, &settingsTopBarBackground, &settingsDivider,
          &settingsCancel, &settingsTitle, &settingsConfirm, &settingsAcceptAllTitle, &settingsAcceptAllBackground,
          &settingsDenyNonEssentialTitle, &settingsDenyNonEssentialBackground, &settingsDenyNonEssentialBorder})
        combine(seed, color->hashValue());
    return seed;
}

std::size_t TrackingConsentStyle::Fonts::hashValue() const {
    std::size_t seed = 0;
    // Agrees with operator== as long as fonts that compare equal return the same hash(). The
    // fields are public and may be set to null after construction, which fontHash counts as 0.
    for (const auto* font : {&r13, &r15, &sb13, &sb15, &b32}) combine(seed, fontHash(*font));
    return seed;
}

std::size_t TrackingConsentStyle::Images::hashValue() const {
    // Hashes the banner's address, matching the comparison by object in operator==. The value
    // therefore holds only within one run and must not be stored.
    std::size_t seed = std::hash<const void*>{}(banner.get());
    for (const auto* icon : {&chevOpen, &chevClosed, &info, &close, &done}) combine(seed, std::hash<std::string>{}(icon->id));
    return seed;
}

TrackingConsentStyle::TrackingConsentStyle(Palette palette_, Fonts fonts_, Images images_, const Given& given)
    : palette(std::move(palette_)), fonts(std::move(fonts_)), images(std::move(images_)) {
    // Reads the members, not the underscored parameters, which have been moved from by now. Every
    // field of the returned Given has to be set: the macro below dereferences the default wherever
    // the app gave nothing, and dereferencing an empty optional is undefined behaviour.
    const Given defaults = defaultElementStyles(palette, fonts, images);
// A given style replaces the default as a whole; the two are not merged property by property. The
// macro relies on the field having the same name in Given and in TrackingConsentStyle. A new
// element needs an entry here, in defaultElementStyles and in identifiers(); left out here, it
// would keep its default-constructed value and ignore the app's style.
#define MIVELL_ELEMENT(name) name = given.name ? *given.name : *defaults.name;
    MIVELL_ELEMENT(cellTitle) MIVELL_ELEMENT(cellSubtitle) MIVELL_ELEMENT(cellToggle) MIVELL_ELEMENT(cellExpandButton)
    MIVELL_ELEMENT(subcellTitle) MIVELL_ELEMENT(subcellInfoButton) MIVELL_ELEMENT(cellDescription)
    MIVELL_ELEMENT(bannerView) MIVELL_ELEMENT(bannerTitle) MIVELL_ELEMENT(bannerClose) MIVELL_ELEMENT(bannerHeader)
    MIVELL_ELEMENT(bannerContent) MIVELL_ELEMENT(bannerAcceptAll) MIVELL_ELEMENT(bannerCustomize)
    MIVELL_ELEMENT(settingsView) MIVELL_ELEMENT(settingsTopBar) MIVELL_ELEMENT(settingsDivider)
    MIVELL_ELEMENT(settingsCancel) MIVELL_ELEMENT(settingsTitle) MIVELL_ELEMENT(settingsConfirm)
    MIVELL_ELEMENT(settingsAcceptAll) MIVELL_ELEMENT(settingsDenyNonEssential)
#undef MIVELL_ELEMENT
}

namespace {
// The 22 identifiers in field order.
std::vector<const std::string*> identifiers(const TrackingConsentStyle& s) {
    // The pointers refer into `s` and are valid only while it lives. An element missing from this
    // list would be ignored by both operator== and hashValue, so a change in its look would go
    // unnoticed.
    return {&s.cellTitle.id,        &s.cellSubtitle.id,    &s.cellToggle.id,       &s.cellExpandButton.id,
            &s.subcellTitle.id,     &s.subcellInfoButton.id, &s.cellDescription.id, &s.bannerView.id,
            &s.bannerTitle.id,      &s.bannerClose.id,     &s.bannerHeader.id,     &s.bannerContent.id,
            &s.bannerAcceptAll.id,  &s.bannerCustomize.id, &s.settingsView.id,     &s.settingsTopBar.id,
            &s.settingsDivider.id,  &s.settingsCancel.id,  &s.settingsTitle.id,    &s.settingsConfirm.id,
            &s.settingsAcceptAll.id, &s.settingsDenyNonEssential.id};
}
} // namespace

bool operator==(const TrackingConsentStyle& a, const TrackingConsentStyle& b) {
    const auto left = identifiers(a), right = identifiers(b);
    // Both lists come from the same function and have the same length, so the index bound of one
    // serves for the other. The strings are dereferenced to compare their text; comparing the
    // pointers would make any two separate styles differ.
    for (std::size_t i = 0; i < left.size(); ++i)
        if (*left[i] != *right[i]) return false;
    return true;
}

std::size_t TrackingConsentStyle::hashValue() const {
    std::size_t seed = 0;
    // Walks the same identifiers in the same order as operator==, so equal styles give equal
    // hashes. The palette, fonts and images are left out because equality ignores them too; adding
    // them here could give two equal styles different hashes.
    for (const auto* id : identifiers(*this)) combine(seed, std::hash<std::string>{}(*id));
    return seed;
}

} // namespace Mivell
