/*
 * Gathers styling helpers for fonts, colours, shadows and borders. Font helpers build a name and
 * size, then ask the platform for the font, most of them falling back to the system font. Shadow
 * and border helpers write straight to layers, using the geometry at the time of the call, so a
 * later resize needs another call. Borders also depend on a shared table that remembers which
 * layers were added to which view.
 */
#include "App/Shared/Components/StyleUtilities.hpp"

#include "Mornel/Sources/UIKit/UIColorExtensions.hpp"
#include "Platform/Runtime/FatalError.hpp"
#include "Platform/UIKit/Drawing/UIScreen.hpp"

#include <array>
#include <map>

namespace Components {

namespace {

using Weight = UIKit::UIFont::Weight;

// Border lists by view; the weak pointer tells whether the view is still the
// one the entry was made for.
struct BorderEntry {
    // Weak, so the table doesn't keep a view's layer alive, and an expired pointer shows that the
    // entry is out of date.
    std::weak_ptr<UIKit::CALayer> viewLayer;
    BorderLayers layers;
};
// The table is built on first use and shared by every caller. The view's address is only a key and
// is never followed.
std::map<const UIKit::UIView*, BorderEntry>& borderTable() {
    static std::map<const UIKit::UIView*, BorderEntry> table;
    return table;
}

} // namespace

std::string muliSuffix(CGFloat weight) {
    struct Row {
        CGFloat weight;
        const char* suffix;
    };
    static constexpr std::array<Row, 9> rows{{{Weight::thin, "-Thin"},
                                              {Weight::ultraLight, "-ExtraLight"},
                                              {Weight::light, "-Light"},
                                              {Weight::regular, "-Regular"},
                                              {Weight::medium, "-Medium"},
                                              {Weight::semibold, "-Semibold"},
                                              {Weight::bold, "-Bold"},
                                              {Weight::heavy, "-ExtraBold"},
                                              {Weight::black, "-Black"}}};
    // Weights must match exactly: one that lies between two rows isn't rounded to the nearer one
    // but takes the regular cut below.
    for (const auto& row : rows)
        if (row.weight == weight) return row.suffix;
    return "-Regular";
}

UIKit::UIFontPtr fontNamed(const std::string& name, CGFloat size) {
    // A missing font gives null here, which the system font of the same size replaces, so callers
    // still get the size they asked for.
    if (auto font = UIKit::UIFont::named(name, size)) return font;
    return UIKit::UIFont::systemFont(size);
}

UIKit::UIFontPtr muli(CGFloat weight, CGFloat size) { return fontNamed("Muli" + muliSuffix(weight), size); }
UIKit::UIFontPtr muliRegular(CGFloat size) { return muli(Weight::regular, size); }
UIKit::UIFontPtr muliLight(CGFloat size) { return muli(Weight::light, size); }
UIKit::UIFontPtr muliSemibold(CGFloat size) { return muli(Weight::semibold, size); }
UIKit::UIFontPtr muliBold(CGFloat size) { return muli(Weight::bold, size); }
UIKit::UIFontPtr muliHeavy(CGFloat size) { return muli(Weight::heavy, size); }

CGFloat screenScaledSize(CGFloat size, CGFloat referenceWidth, bool allowsUpscaling, CGFloat screenWidth) {
    // The reference width must not be zero. For size 16 and reference 375, a 320-point screen
    // gives about 13.65; a 414-point screen gives about 17.66 if up-scaling is allowed, else 16.
    CGFloat candidate = screenWidth * size / referenceWidth;
    return candidate < size || allowsUpscaling ? candidate : size;
}

UIKit::UIFontPtr screenScaled(const std::string& name, CGFloat size, CGFloat referenceWidth, bool allowsUpscaling) {
    CGFloat width = UIKit::UIScreen::main().bounds().size.width;
    // The result can be null, so callers must check it or use screenScaledOrSystem.
    return UIKit::UIFont::named(name, screenScaledSize(size, referenceWidth, allowsUpscaling, width));
}

UIKit::UIFontPtr screenScaledOrSystem(const std::string& name, CGFloat size, CGFloat referenceWidth,
                                      bool allowsUpscaling) {
    CGFloat width = UIKit::UIScreen::main().bounds().size.width;
    // Scaled once and used for both fonts, so the fallback has the same size as the named font
    // would have had.
    CGFloat scaled = screenScaledSize(size, referenceWidth, allowsUpscaling, width);
    if (auto font = UIKit::UIFont::named(name, scaled)) return font;
    return UIKit::UIFont::systemFont(scaled);
}

UIKit::UIColor styleColor(std::string_view hex) {
    auto color = Mornel::colorFromP3Hex(hex);
    // A bad value ends the program, so pass only colours fixed in code, not ones read from input.
    if (!color) Runtime::fatalError("Invalid hex: " + std::string(hex));
    return *color;
}

void applyShadow(UIKit::CALayer& layer, const UIKit::UIColor& color, CGFloat alpha, CGFloat x, CGFloat y, CGFloat blur,
                 CGFloat spread, UIKit::CGRect rect) {
    layer.shadowColor = color;
    layer.shadowOpacity = static_cast<float>(alpha);
    layer.shadowOffset = UIKit::CGSize{x, y};
    // Design tools give the blur as a full extent while the layer takes a radius, so a blur of 10
    // becomes 5.
    layer.shadowRadius = blur / 2;
    if (spread == 0) {
        // Clears a path left by an earlier call with a spread; the platform then derives the
        // shadow from the layer's own content.
        layer.shadowPath.reset();
        return;
    }
    // Negative insets grow the rectangle: a 100 by 40 one at the origin with spread 4 becomes 108
    // by 48 at (-4, -4).
    layer.shadowPath = UIKit::inset(rect, UIKit::UIEdgeInsets{-spread, -spread, -spread, -spread});
}

void applyShadow(UIKit::CALayer& layer, const UIKit::UIColor& color, CGFloat alpha, CGFloat x, CGFloat y, CGFloat blur,
                 CGFloat spread) {
    // The shadow path is in the layer's own coordinates, so only the frame's size is used and the
    // origin is zero.
    applyShadow(layer, color, alpha, x, y, blur, spread, UIKit::CGRect{{0, 0}, layer.frame.size});
}

BorderLayers borderLayers(const UIKit::UIView& view) {
    auto& table = borderTable();
    auto found = table.find(&view);
    if (found == table.end()) return {};
    // A view made at the address of a gone one starts without borders.
    auto owner = found->second.viewLayer.lock();
    // The entry counts only while its layer is alive and is still this view's layer; otherwise it
    // is dropped and the view is treated as new.
    if (!owner || owner.get() != &view.layer()) {
        table.erase(found);
        return {};
    }
    return found->second.layers;
}

void addBorders(UIKit::UIView& view, UIRectEdge edges, const UIKit::UIColor& color, CGFloat width) {
    // The list is a copy, so the table isn't touched while layers are being removed.
    for (const auto& [layer, edge] : borderLayers(view))
        if (edges.contains(edge)) layer->removeFromSuperlayer();
    const CGFloat w = view.bounds().size.width;
    const CGFloat h = view.bounds().size.height;
    struct Side {
        UIRectEdge edge;
        UIKit::CGRect frame;
    };
    // For a 100 by 40 view and width 2, the bottom strip starts at y 38 and the right one at x 98.
    // Strips run the full side, so neighbours overlap in the corners.
    const std::array<Side, 4> sides{{{UIRectEdge::top(), {{0, 0}, {w, width}}},
                                     {UIRectEdge::bottom(), {{0, h - width}, {w, width}}},
                                     {UIRectEdge::left(), {{0, 0}, {width, h}}},
                                     {UIRectEdge::right(), {{w - width, 0}, {width, h}}}}};
    BorderLayers made;
    for (const auto& side : sides) {
        if (!edges.contains(side.edge)) continue;
        auto layer = std::make_shared<UIKit::CALayer>();
        layer->frame = side.frame;
        layer->backgroundColor = color;
        view.layer().addSublayer(layer);
        made.emplace_back(layer, side.edge);
    }
    // The view's own layer is shared; remember it to recognise the view later.
    std::shared_ptr<UIKit::CALayer> viewLayer(view.layer().shared_from_this());
    // Replaces the whole entry, so the next call can only remove the layers made in this one.
    borderTable()[&view] = BorderEntry{viewLayer, std::move(made)};
}

void applyBorderedStyle(UIKit::UIImageView& imageView, std::shared_ptr<UIKit::UIImage> image) {
    imageView.setImage(std::move(image));
    imageView.layer().borderWidth = 0.5;
    imageView.layer().borderColor = styleColor("a4a1b6").withAlphaComponent(0.26);
    // Clipping keeps the picture inside the view's bounds. No corner radius is set here, so
    // rounding is left to the caller.
    imageView.setClipsToBounds(true);
}

UIKit::NSAttributes textAttributes(const AttributedText::Style& style) { return style.attributes(); }

} // namespace Components
