// The element styles the consent screens get when the app gives none: each is
// drawn from the palette, the fonts and the images, and its identifier names
// the field and the three inputs' hashes.
#include "Mivell/Sources/Components/Legal/TrackingConsentStyle.hpp"
#include "Platform/AttributedText/AttributedText.hpp"
#include "Platform/Foundation/Values/URL.hpp"

#include <string>

namespace Mivell {

TrackingConsentStyle::Given defaultElementStyles(const TrackingConsentStyle::Palette& palette,
                                                 const TrackingConsentStyle::Fonts& fonts,
                                                 const TrackingConsentStyle::Images& images);

namespace {
using UIKit::CGFloat;
using UIKit::NSLineBreakMode;
using UIKit::NSTextAlignment;
using UIKit::UIColor;
using UIKit::UIFontPtr;

// The same face with bold emphasis: the bold weight of the system font, or the
// family's bold face when it has one.
UIFontPtr bold(const UIFontPtr& font) {
    // A missing font is passed through, and a family without a bold face keeps the font it came
    // with, so the caller gets null only for null.
    if (!font) return font;
    if (font->isSystemFont()) return UIKit::UIFont::systemFont(font->pointSize(), UIKit::UIFont::Weight::bold);
    if (auto face = UIKit::UIFont::named(font->familyName() + "-Bold", font->pointSize())) return face;
    return font;
}

// What a label style sets. The initialisers below are positional, so the order of the fields
// matters; an empty line height or scale leaves that setting alone.
struct LabelLook {
    UIFontPtr font;
    UIColor color;
    std::optional<CGFloat> lineHeight; // the distance from line to line
    std::optional<NSLineBreakMode> lineBreaks;
    NSTextAlignment alignment;
    int lines;
    std::optional<CGFloat> minimumScale;
};

UILabelStyle labelStyle(std::string id, LabelLook look) {
    // The look is captured by value, because the style is applied long after the palette and fonts
    // passed in may be gone.
    return {std::move(id), [look](UIKit::UILabel& label, const std::string& text) {
                label.setNumberOfLines(look.lines);
                // Shrinking is switched on only when a scale is given, and it is not switched off
                // again for a label that had it before.
                if (look.minimumScale) {
                    label.setAdjustsFontSizeToFitWidth(true);
                    label.setMinimumScaleFactor(*look.minimumScale);
                }
                AttributedText::Style style;
                style.font = look.font;
                style.color = look.color;
                style.alignment = look.alignment;
                // Line spacing is the extra room between lines, so the font's own height is taken
                // off: a distance of 23 with a font 18 high gives 5. Without a font there is
                // nothing to subtract from, and the spacing is left unset.
                if (look.lineHeight && look.font) style.lineSpacing = *look.lineHeight - look.font->lineHeight();
                style.lineBreakMode = look.lineBreaks;
                label.setAttributedText(style.apply(text));
            }};
}

// What a button style sets, again filled in by position. An empty radius, inset or border leaves
// the button's present value untouched rather than resetting it.
struct ButtonLook {
    UIFontPtr font;
    UIColor title, background;
    std::optional<CGFloat> cornerRadius;
    std::optional<UIKit::UIEdgeInsets> insets;
    std::optional<UIColor> border;
};

UIButtonStyle buttonStyle(std::string id, ButtonLook look) {
    return {std::move(id), [look](UIKit::UIButton& button, const std::string& title) {
                AttributedText::Style style;
                style.font = look.font;
                style.alignment = NSTextAlignment::center;
                style.color = look.title;
                button.setAttributedTitle(style.apply(title), UIKit::UIControlState::normal());
                // Zero lines means no limit, so a long translated title wraps instead of being
                // cut.
                button.titleLabel()->setNumberOfLines(0);
                // The cast selects the view's own setter, which takes a colour alone.
                static_cast<UIKit::UIView&>(button).setBackgroundColor(look.background);
                if (look.cornerRadius) button.layer().cornerRadius = *look.cornerRadius;
                if (look.insets) button.setContentEdgeInsets(*look.insets);
                if (look.border) {
                    button.layer().borderColor = *look.border;
                    button.layer().borderWidth = 2;
                }
            }};
}

UIViewStyle backgroundStyle(std::string id, UIColor color) {
    return {std::move(id), [color](UIKit::UIView& view) { view.setBackgroundColor(color); }};
}

// Makes a style for an image button with one or two pictures. The flag picks `open` when true and
// `closed` when false; without a `closed` picture the flag has no effect.
ImageButtonStyle imageStyle(std::string id, ColoredImage open, std::optional<ColoredImage> closed, UIColor color) {
    return {std::move(id), [open, closed, color](SardelElements::ImageButton& button, bool flag) {
                const ColoredImage& icon = (closed && !flag) ? *closed : open;
                // The picture is produced from the colour when the style is applied; if no
                // function for it was given, the button's image is cleared.
                button.setImage(icon.image ? icon.image(color) : nullptr, UIKit::UIControlState::normal());
            }};
}

// Makes the style of the two long texts. `banner` chooses the body colour, whether the text
// scrolls and whether the italic tag has a rule; fonts, link colour and alignment are the same for
// both.
UITextViewStyle textStyle(std::string id, bool banner, const TrackingConsentStyle::Palette& palette,
                          const TrackingConsentStyle::Fonts& fonts) {
    // Copies what the closure needs, since the palette and fonts are references that may not
    // outlive this call.
    const UIColor body = banner ? palette.bannerContent : palette.cellDescription;
    const UIColor url = palette.url;
    const UIFontPtr r15 = fonts.r15, sb15 = fonts.sb15;
    return {std::move(id), [banner, body, url, r15, sb15](UIKit::UITextView& view, const std::string& text,
                                                          const TextStyleValues& values) {
                // A text view indents its lines by this padding; the negative insets cancel it, so
                // a padding of 5 with insets of -5 lines the text up with the view's edges.
                const CGFloat padding = view.lineFragmentPadding();
                view.setTextContainerInset({0, -padding, 0, -padding});
                // The banner's text has a fixed space between title and buttons and must scroll
                // when longer. The cell is sized to its whole text, so it does not scroll.
                view.setScrollEnabled(banner);
                view.setEditable(false);
                // Links in a text view react to taps only while it is selectable, so this stays on
                // although editing is off.
                view.setSelectable(true);
                if (banner) view.setUserInteractionEnabled(true);
                view.setBackgroundColor(UIColor::clear());
                if (banner) {
                    view.setContentInset({});
                    view.setTextColor(body);
                }
                UIKit::NSAttributes linkAttributes;
                linkAttributes.foregroundColor = url;
                view.setLinkTextAttributes(linkAttributes);

                std::optional<std::string> address;
                // The address is looked up under the same key as the tag in the text. The pointer
                // form of any_cast gives null for a value of another type, so a missing or
                // mistyped entry leaves the address empty instead of throwing.
                if (auto found = values.find("pp"); found != values.end())
                    if (const auto* value = std::any_cast<Foundation::URL>(&found->second))
                        address = value->absoluteString();
                AttributedText::Style link;
                link.font = bold(sb15);
                // The rule gives the tagged part the bold font and the address found above; with
                // no address the part keeps its font but has no link.
                std::vector<AttributedText::TagRule> rules{
                    {"pp", link, [address](const std::string&) { return address; }}};
                // Italic emphasis: the packaged faces have no italic cut, so
                // the italic part keeps the body's face.
                if (banner) rules.push_back({"i", AttributedText::Style{}, {}});
                AttributedText::Style style;
                style.font = r15;
                style.color = body;
                style.alignment = NSTextAlignment::left;
                style.lineBreakMode = NSLineBreakMode::byWordWrapping;
                view.setAttributedText(AttributedText::styled(text, style, rules));
            }};
}
} // namespace

// Collects one style per element. The three inputs are read during the call only: the helpers copy
// the fonts, colours and pictures they need into their closures, so the result may outlive them.
TrackingConsentStyle::Given defaultElementStyles(const TrackingConsentStyle::Palette& palette,
                                                 const TrackingConsentStyle::Fonts& fonts,
                                                 const TrackingConsentStyle::Images& images) {
    std::string suffix;
    // The three hashes are joined in a fixed order, so 12, 7 and 5 turn "cellTitle" into
    // "cellTitle_12_7_5". A palette, font set or image set with another hash thereby gives its
    // styles other identifiers.
    for (const long long hash : {static_cast<long long>(palette.hashValue()), static_cast<long long>(fonts.hashValue()),
                                 static_cast<long long>(images.hashValue())}) {
        suffix += '_';
        suffix += std::to_string(hash);
    }
    // Captures the suffix by reference, which is fine while it is used within this function alone.
    auto id = [&](const char* field) { return field + suffix; };
    const auto& p = palette;
    const auto& f = fonts;
    const auto tail = NSLineBreakMode::byTruncatingTail;

    TrackingConsentStyle::Given d;
    // The category title stays on one line and is cut at its end, while the two styles below have
    // no line limit. The cells measure these texts, so a changed limit also changes the row
    // heights.
    d.cellTitle = labelStyle(id("cellTitle"), {f.sb15, p.cellTitle, 22.57, tail, NSTextAlignment::natural, 1, {}});
    d.cellSubtitle = labelStyle(id("cellSubtitle"), {f.r15, p.cellSubtitle, 23, tail, NSTextAlignment::natural, 0, {}});
    d.subcellTitle = labelStyle(id("subcellTitle"), {f.r15, p.subcellTitle, 23, tail, NSTextAlignment::natural, 0, {}});
    // Up to three lines, shrunk to no less than 0.7 of the font's size before the end is cut.
    d.bannerTitle = labelStyle(id("bannerTitle"), {f.b32, p.bannerTitle, 35, tail, NSTextAlignment::natural, 3, 0.7});
    d.settingsTitle =
        labelStyle(id("settingsTitle"), {f.sb15, p.settingsTitle, {}, {}, NSTextAlignment::center, 1, 0.7});

    d.bannerAcceptAll =
        buttonStyle(id("bannerAcceptAll"), {f.sb15, p.bannerAcceptAllTitle, p.bannerAcceptAllBackground, 8, {}, {}});
    d.bannerCustomize =
        buttonStyle(id("bannerCustomize"), {f.sb13, p.bannerCustomizeTitle, p.bannerCustomizeBackground, 8, {}, {}});
    // With no radius and no border this button looks like plain text, as its background is the top
    // bar's own colour.
    d.settingsCancel = buttonStyle(id("settingsCancel"), {f.sb15, p.settingsCancel, p.settingsTopBarBackground, {}, {}, {}});
    d.settingsAcceptAll = buttonStyle(id("settingsAcceptAll"), {f.sb15, p.settingsAcceptAllTitle,
                                                                p.settingsAcceptAllBackground, 8, UIKit::UIEdgeInsets{7, 22, 7, 22}, {}});
    d.settingsDenyNonEssential =
        buttonStyle(id("settingsDenyNonEssential"),
                    {f.sb15, p.settingsDenyNonEssentialTitle, p.settingsDenyNonEssentialBackground, 8,
                     UIKit::UIEdgeInsets{7, 22, 7, 22}, p.settingsDenyNonEssentialBorder});

    d.bannerView = backgroundStyle(id("bannerView"), p.bannerViewBackground);
    d.settingsView = backgroundStyle(id("settingsView"), p.settingsViewBackground);
    d.settingsTopBar = backgroundStyle(id("settingsTopBar"), p.settingsTopBarBackground);
    d.settingsDivider = backgroundStyle(id("settingsDivider"), p.settingsDivider);
    d.bannerHeader = UIImageViewStyle{id("bannerHeader"),
                                      [banner = images.banner](UIKit::UIImageView& view) { view.setImage(banner); }};
    // A copy for the closure to capture, as `p` merely refers to the caller's palette.
    const UIColor toggle = p.cellToggle;
    d.cellToggle = UISwitchStyle{id("cellToggle"), [toggle](UIKit::UISwitch& control) {
                                     control.setOnTintColor(toggle);
                                     control.layer().cornerRadius = control.frame().size.height / 2;
                                 }};

    // The one image style here with two pictures: the row passes isExpanded as the flag, so it
    // shows chevOpen when unfolded and chevClosed when folded.
    d.cellExpandButton = imageStyle(id("cellExpandButton"), images.chevOpen, images.chevClosed, p.expandButton);
    d.subcellInfoButton = imageStyle(id("subcellInfoButton"), images.info, std::nullopt, p.subcellInfo);
    d.bannerClose = imageStyle(id("bannerClose"), images.close, std::nullopt, p.bannerClose);
    d.settingsConfirm = imageStyle(id("settingsConfirm"), images.done, std::nullopt, p.settingsConfirm);

    d.cellDescription = textStyle(id("cellDescription"), false, p, f);
    d.bannerContent = textStyle(id("bannerContent"), true, p, f);
    return d;
}

} // namespace Mivell
