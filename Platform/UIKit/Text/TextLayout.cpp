#include "Platform/UIKit/Text/TextLayout.hpp"
#include "Platform/UIKit/Text/TextFaces.hpp"

#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-font.h>
#include <pango/pangofc-fontmap.h>

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace UIKit {

namespace {

// The system font's faces, which also draw any letter a family's faces lack.
constexpr const char* kFallbackDirectory = "/usr/share/fonts/truetype/lato";
// The system font's families, most wanted first: Lato, then the faces of the
// scripts Lato lacks (Arabic, Hebrew), which draw only those letters.
constexpr const char* kFallbackFamily = "Lato,Noto Sans Arabic UI,Miriam CLM";
// The files of those script faces, a regular and a bold cut each.
constexpr const char* kScriptFaces[] = {
    "/usr/share/fonts/truetype/noto/NotoSansArabicUI-Regular.ttf",
    "/usr/share/fonts/truetype/noto/NotoSansArabicUI-Bold.ttf",
    "/usr/share/fonts/truetype/culmus/MiriamCLM-Book.ttf",
    "/usr/share/fonts/truetype/culmus/MiriamCLM-Bold.ttf",
};
// What the text falls back to for the characters Lato lacks: colour emoji.
constexpr const char* kEmojiFont = "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf";
// fontconfig's own rule that scales bitmap faces (the emoji are bitmaps of one
// size) to the size asked for; without it they are drawn at their bitmaps' size.
constexpr const char* kBitmapScaling = "/usr/share/fontconfig/conf.avail/10-scale-bitmap-fonts.conf";
constexpr CGFloat kDefaultSize = 17;

// The app's families and the folders of the app's font folder that hold their
// faces, one file per cut and subset of letters, named "<...>-<weight>-normal.ttf".
struct FamilyFolder {
    const char* family;
    const char* folder;
};
constexpr FamilyFolder kFamilyFolders[] = {
    {"Muli", "Mulish"}, {"Josefin Sans", "JosefinSans"}, {"Montserrat", "Montserrat"}};

// The app's font folder: "Fonts" in the bundle folder, the one that holds the
// Frameworks folder this library is loaded from, or the program itself when
// the library is linked into it.
std::filesystem::path appFontFolder() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<const void*>(&appFontFolder), &info) == 0 || !info.dli_fname) return {};
    std::error_code error;
    auto file = std::filesystem::canonical(info.dli_fname, error);
    if (error) return {};
    auto bundle = file.parent_path();
    if (bundle.filename() == "Frameworks") bundle = bundle.parent_path();
    return bundle / "Fonts";
}

// The weight a face file's name gives ("...-600-normal.ttf": 600), or 0.
int weightOfFile(const std::filesystem::path& file) {
    std::string stem = file.stem().string();
    const std::string tail = "-normal";
    if (stem.size() <= tail.size() || stem.compare(stem.size() - tail.size(), tail.size(), tail) != 0) return 0;
    stem.resize(stem.size() - tail.size());
    auto dash = stem.rfind('-');
    if (dash == std::string::npos) return 0;
    int weight = std::atoi(stem.c_str() + dash + 1);
    return weight >= 100 && weight <= 900 ? weight : 0;
}

std::vector<std::string> filesIn(const std::filesystem::path& folder, const char* extension) {
    std::vector<std::string> files;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        if (entry.path().extension() == extension) files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    return files;
}

// Pango objects are not thread-safe: one engine, used under its lock.
struct Engine {
    std::mutex mutex;
    PangoFontMap* fontMap = nullptr;
    PangoContext* context = nullptr;
    std::unordered_map<std::string, TextLayout::Metrics> cache;
    std::vector<std::string> files;
    // The font system's name of each cut of the app's families, by family and
    // weight: the faces carry their cut in the family name ("Mulish SemiBold")
    // but for the regular and bold ones, so a cut is asked for by that name.
    std::map<std::pair<std::string, int>, std::string> cutFamilies;

    Engine() {
        FcConfig* config = FcConfigCreate();
        std::error_code error;
        const bool emoji = std::filesystem::exists(kEmojiFont, error);
        // The rules first: loading a rule file starts the font set anew.
        if (emoji) FcConfigParseAndLoad(config, reinterpret_cast<const FcChar8*>(kBitmapScaling), FcFalse);
        // The faces one by one (a folder would have fontconfig write a cache).
        const auto folder = appFontFolder();
        std::vector<std::pair<std::pair<std::string, int>, std::string>> cuts;  // (family, weight), file
        for (const auto& [family, sub] : kFamilyFolders)
            for (const auto& file : filesIn(folder / sub, ".ttf")) {
                int weight = weightOfFile(file);
                if (weight == 0 || !FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(file.c_str())))
                    continue;
                files.push_back(file);
                cuts.push_back({{family, weight}, file});
            }
        // Each face's name as the font set read it when its file was added
        // (reading the file again would cost as much as adding it).
        std::unordered_map<std::string, std::string> familyOfFile;
        if (FcFontSet* added = FcConfigGetFonts(config, FcSetApplication))
            for (int i = 0; i < added->nfont; ++i) {
                FcChar8* file = nullptr;
                FcChar8* name = nullptr;
                int index = 0;
                if (FcPatternGetString(added->fonts[i], FC_FILE, 0, &file) == FcResultMatch &&
                    FcPatternGetString(added->fonts[i], FC_FAMILY, 0, &name) == FcResultMatch &&
                    (FcPatternGetInteger(added->fonts[i], FC_INDEX, 0, &index) != FcResultMatch || index == 0))
                    familyOfFile.emplace(reinterpret_cast<const char*>(file), reinterpret_cast<const char*>(name));
            }
        for (const auto& [cut, file] : cuts)
            if (auto found = familyOfFile.find(file); found != familyOfFile.end()) cutFamilies.emplace(cut, found->second);
        for (const auto& file : filesIn(kFallbackDirectory, ".ttf")) {
            FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(file.c_str()));
            files.push_back(file);
        }
        for (const char* file : kScriptFaces)
            if (std::filesystem::exists(file, error) &&
                FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(file)))
                files.emplace_back(file);
        if (emoji) {
            FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(kEmojiFont));
            files.emplace_back(kEmojiFont);
        }
        fontMap = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
        pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(fontMap), config);
        FcConfigDestroy(config);
        pango_cairo_font_map_set_resolution(PANGO_CAIRO_FONT_MAP(fontMap), 72);
        context = pango_font_map_create_context(fontMap);
        cairo_font_options_t* fontOptions = cairo_font_options_create();
        cairo_font_options_set_hint_style(fontOptions, CAIRO_HINT_STYLE_NONE);
        cairo_font_options_set_hint_metrics(fontOptions, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_antialias(fontOptions, CAIRO_ANTIALIAS_GRAY);
        pango_cairo_context_set_font_options(context, fontOptions);
        cairo_font_options_destroy(fontOptions);
        pango_cairo_context_set_resolution(context, 72);
        pango_context_set_round_glyph_positions(context, FALSE);
        pango_context_set_language(context, pango_language_from_string("en"));
        pango_context_set_base_dir(context, PANGO_DIRECTION_LTR);
    }
};

Engine& engine() {
    static Engine* e = new Engine(); // lives as long as the process
    return *e;
}

} // namespace

void TextLayout::prepareInBackground() {
    // A measurement that comes meanwhile waits for the same construction.
    std::thread([] { (void)engine(); }).detach();
}

namespace {

UIFontPtr fontOr(const UIFontPtr& font, const TextLayoutOptions& options) {
    if (font) return font;
    if (options.font) return options.font;
    return UIFont::systemFont(kDefaultSize);
}

// The families a font is asked for by, most wanted first: its cut's own
// family, then the fallback for the letters that cut lacks.
std::string familyListOf(const UIFont& font) {
    if (!font.isSystemFont()) {
        const auto& cuts = engine().cutFamilies;
        if (auto found = cuts.find({font.familyName(), font.renderedWeight()}); found != cuts.end())
            return found->second + "," + kFallbackFamily;
    }
    return kFallbackFamily;
}

// A font description owned by its holder: pango copies what it keeps.
using FontDescription = std::unique_ptr<PangoFontDescription, decltype(&pango_font_description_free)>;

FontDescription describe(const UIFont& font) {
    FontDescription owned(pango_font_description_new(), &pango_font_description_free);
    PangoFontDescription* d = owned.get();
    pango_font_description_set_family(d, familyListOf(font).c_str());
    pango_font_description_set_weight(d, static_cast<PangoWeight>(font.renderedWeight()));
    pango_font_description_set_absolute_size(d, font.pointSize() * PANGO_SCALE);
    return owned;
}

guint16 channel(double v) { return static_cast<guint16>(std::lround(std::clamp(v, 0.0, 1.0) * 65535)); }

void insert(PangoAttrList* list, PangoAttribute* a, std::size_t start, std::size_t end) {
    a->start_index = static_cast<guint>(start);
    a->end_index = static_cast<guint>(end);
    pango_attr_list_insert(list, a);
}

NSParagraphStyle paragraphOf(const NSAttributedString& text, const TextLayoutOptions& options) {
    if (auto p = text.paragraphStyle()) return *p;
    NSParagraphStyle p;
    p.alignment = options.alignment;
    p.lineBreakMode = options.lineBreakMode;
    return p;
}

bool truncates(NSLineBreakMode mode) {
    return mode == NSLineBreakMode::byTruncatingHead || mode == NSLineBreakMode::byTruncatingTail ||
           mode == NSLineBreakMode::byTruncatingMiddle;
}

// A layout of the text (the caller unrefs it). Called under the engine's lock.
PangoLayout* makeLayout(const NSAttributedString& text, const TextLayoutOptions& options, CGFloat width) {
    PangoLayout* layout = pango_layout_new(engine().context);
    pango_layout_set_text(layout, text.string().data(), static_cast<int>(text.string().size()));
    pango_layout_set_font_description(layout, describe(*fontOr(nullptr, options)).get());

    PangoAttrList* list = pango_attr_list_new();
    auto defaultColor = options.color.extendedSRGB();
    insert(list, pango_attr_foreground_new(channel(defaultColor.red), channel(defaultColor.green), channel(defaultColor.blue)),
           0, text.length());
    if (defaultColor.alpha < 1)
        insert(list, pango_attr_foreground_alpha_new(std::max<guint16>(1, channel(defaultColor.alpha))), 0, text.length());
    CGFloat widestSpacing = 0;
    for (const auto& run : text.runs()) {
        std::size_t a = run.location, b = run.location + run.length;
        const auto& at = run.attributes;
        if (at.kern) widestSpacing = std::max(widestSpacing, std::abs(*at.kern));
        if (at.font) insert(list, pango_attr_font_desc_new(describe(*at.font).get()), a, b);
        if (at.foregroundColor) {
            auto c = at.foregroundColor->extendedSRGB();
            insert(list, pango_attr_foreground_new(channel(c.red), channel(c.green), channel(c.blue)), a, b);
            insert(list, pango_attr_foreground_alpha_new(std::max<guint16>(1, channel(c.alpha))), a, b);
        }
        if (at.backgroundColor) {
            auto c = at.backgroundColor->extendedSRGB();
            insert(list, pango_attr_background_new(channel(c.red), channel(c.green), channel(c.blue)), a, b);
            insert(list, pango_attr_background_alpha_new(std::max<guint16>(1, channel(c.alpha))), a, b);
        }
        if (at.kern) insert(list, pango_attr_letter_spacing_new(static_cast<int>(std::lround(*at.kern * PANGO_SCALE))), a, b);
        if (at.underlineStyle != NSUnderlineStyle::none)
            insert(list,
                   pango_attr_underline_new(at.underlineStyle == NSUnderlineStyle::double_ ? PANGO_UNDERLINE_DOUBLE
                                                                                           : PANGO_UNDERLINE_SINGLE),
                   a, b);
        if (at.baselineOffset != 0)
            insert(list, pango_attr_rise_new(static_cast<int>(std::lround(at.baselineOffset * PANGO_SCALE))), a, b);
    }
    NSParagraphStyle paragraph = paragraphOf(text, options);
    if (paragraph.lineHeightMultiple > 0)
        insert(list, pango_attr_line_height_new(paragraph.lineHeightMultiple), 0, text.length());
    pango_layout_set_attributes(layout, list);
    pango_attr_list_unref(list);

    pango_layout_set_spacing(layout, static_cast<int>(std::lround(paragraph.lineSpacing * PANGO_SCALE)));
    pango_layout_set_indent(layout, static_cast<int>(std::lround(paragraph.firstLineHeadIndent * PANGO_SCALE)));
    // Pango takes a paragraph's direction from its first letters and mirrors
    // the alignment of a right-to-left one. Natural alignment is meant to
    // follow the text, so it is given as left; an explicit left or right is
    // meant as it stands, so it is given mirrored when the text starts right
    // to left (the first paragraph decides for the whole text).
    // (pango_find_base_dir is marked deprecated but is the rule pango's own
    // automatic direction follows.)
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    const bool rightToLeft = pango_find_base_dir(text.string().data(), static_cast<int>(text.string().size())) ==
                             PANGO_DIRECTION_RTL;
    G_GNUC_END_IGNORE_DEPRECATIONS
    switch (paragraph.alignment) {
    case NSTextAlignment::center: pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER); break;
    case NSTextAlignment::left:
        pango_layout_set_alignment(layout, rightToLeft ? PANGO_ALIGN_RIGHT : PANGO_ALIGN_LEFT);
        break;
    case NSTextAlignment::right:
        pango_layout_set_alignment(layout, rightToLeft ? PANGO_ALIGN_LEFT : PANGO_ALIGN_RIGHT);
        break;
    case NSTextAlignment::justified: pango_layout_set_justify(layout, TRUE); break;
    default: pango_layout_set_alignment(layout, PANGO_ALIGN_LEFT); break;
    }
    if (width > 0) {
        pango_layout_set_width(layout, static_cast<int>(std::floor(width * PANGO_SCALE)));
        pango_layout_set_wrap(layout, paragraph.lineBreakMode == NSLineBreakMode::byCharWrapping ? PANGO_WRAP_CHAR
                                                                                                 : PANGO_WRAP_WORD_CHAR);
        if (truncates(paragraph.lineBreakMode) && options.numberOfLines > 0) {
            pango_layout_set_ellipsize(layout, paragraph.lineBreakMode == NSLineBreakMode::byTruncatingHead ? PANGO_ELLIPSIZE_START
                                               : paragraph.lineBreakMode == NSLineBreakMode::byTruncatingMiddle
                                                   ? PANGO_ELLIPSIZE_MIDDLE
                                                   : PANGO_ELLIPSIZE_END);
            pango_layout_set_height(layout, -options.numberOfLines);
        }
        // Pango fits a line to the width counting the spacing after its last
        // letter, which the line's extents (the text's measure) leave out: a
        // spaced text exactly as wide as its measure would be cut or wrapped.
        // Such a text is laid out again with that spacing as slack, and kept
        // so when its lines then fit the width.
        if (widestSpacing > 0 && (pango_layout_is_ellipsized(layout) || pango_layout_is_wrapped(layout))) {
            pango_layout_set_width(layout, static_cast<int>(std::floor((width + widestSpacing) * PANGO_SCALE)));
            PangoRectangle logical;
            pango_layout_get_extents(layout, nullptr, &logical);
            if (pango_layout_is_ellipsized(layout) || pango_layout_is_wrapped(layout) ||
                logical.width > static_cast<int>(std::floor(width * PANGO_SCALE)))
                pango_layout_set_width(layout, static_cast<int>(std::floor(width * PANGO_SCALE)));
        }
    }
    return layout;
}

// The metrics of the lines shown (at most numberOfLines when it is set).
TextLayout::Metrics metricsOf(PangoLayout* layout, const TextLayoutOptions& options) {
    TextLayout::Metrics m;
    int total = pango_layout_get_line_count(layout);
    int shown = options.numberOfLines > 0 ? std::min(total, options.numberOfLines) : total;
    PangoLayoutIter* it = pango_layout_get_iter(layout);
    int bottom = 0, widest = 0;
    for (int i = 0; i < shown; ++i) {
        int y0 = 0, y1 = 0;
        pango_layout_iter_get_line_yrange(it, &y0, &y1);
        PangoRectangle logical;
        pango_layout_iter_get_line_extents(it, nullptr, &logical);
        bottom = y1;
        widest = std::max(widest, logical.width);
        if (!pango_layout_iter_next_line(it)) break;
    }
    pango_layout_iter_free(it);
    m.size = CGSize(static_cast<CGFloat>(widest) / PANGO_SCALE, static_cast<CGFloat>(bottom) / PANGO_SCALE);
    m.lineCount = shown;
    m.truncated = shown < total || pango_layout_is_ellipsized(layout);
    return m;
}

void appendNumber(std::string& key, double v) {
    key.append(reinterpret_cast<const char*>(&v), sizeof v);
}

void appendColor(std::string& key, const std::optional<UIColor>& c) {
    if (!c) {
        key += 'n';
        return;
    }
    auto x = c->extendedSRGB();
    appendNumber(key, x.red);
    appendNumber(key, x.green);
    appendNumber(key, x.blue);
    appendNumber(key, x.alpha);
}

void appendFont(std::string& key, const UIFontPtr& font) {
    if (!font) {
        key += 'n';
        return;
    }
    key += font->fontName();
    key += '\0';
    appendNumber(key, font->pointSize());
    appendNumber(key, font->renderedWeight());
}

void appendParagraph(std::string& key, const std::optional<NSParagraphStyle>& p) {
    if (!p) {
        key += 'n';
        return;
    }
    key += static_cast<char>(p->alignment);
    key += static_cast<char>(p->lineBreakMode);
    appendNumber(key, p->lineSpacing);
    appendNumber(key, p->lineHeightMultiple);
    appendNumber(key, p->paragraphSpacing);
    appendNumber(key, p->firstLineHeadIndent);
}

std::string cacheKey(const NSAttributedString& text, const TextLayoutOptions& options, CGFloat width) {
    std::string key;
    key.reserve(text.length() + 64);
    appendNumber(key, width);
    appendFont(key, options.font);
    appendColor(key, options.color);
    key += static_cast<char>(options.alignment);
    key += static_cast<char>(options.lineBreakMode);
    appendNumber(key, options.numberOfLines);
    for (const auto& run : text.runs()) {
        appendNumber(key, static_cast<double>(run.location));
        appendNumber(key, static_cast<double>(run.length));
        const auto& a = run.attributes;
        appendFont(key, a.font);
        appendColor(key, a.foregroundColor);
        appendColor(key, a.backgroundColor);
        appendNumber(key, a.kern.value_or(-1e9));
        appendParagraph(key, a.paragraphStyle);
        key += static_cast<char>(a.underlineStyle);
        appendNumber(key, a.baselineOffset);
    }
    key += '|';
    key += text.string();
    return key;
}

} // namespace

namespace TextLayout {

Metrics measure(const NSAttributedString& text, const TextLayoutOptions& options, CGFloat width) {
    if (text.string().empty()) return {};
    std::string key = cacheKey(text, options, width);
    Engine& e = engine();
    std::lock_guard lock(e.mutex);
    if (auto found = e.cache.find(key); found != e.cache.end()) return found->second;
    PangoLayout* layout = makeLayout(text, options, width);
    Metrics m = metricsOf(layout, options);
    g_object_unref(layout);
    if (e.cache.size() > 20000) e.cache.clear();
    e.cache.emplace(std::move(key), m);
    return m;
}

void draw(void* cairoContext, const NSAttributedString& text, const TextLayoutOptions& options, CGRect rect) {
    if (text.string().empty() || rect.width() <= 0) return;
    auto* cr = static_cast<cairo_t*>(cairoContext);
    Engine& e = engine();
    std::lock_guard lock(e.mutex);
    PangoLayout* layout = makeLayout(text, options, rect.width());
    Metrics m = metricsOf(layout, options);
    cairo_save(cr);
    // Lines past the ones allowed are not drawn.
    cairo_rectangle(cr, rect.minX() - m.size.width, rect.minY(), rect.width() + 2 * m.size.width, m.size.height);
    cairo_clip(cr);
    cairo_move_to(cr, rect.minX(), rect.minY());
    pango_cairo_show_layout(cr, layout);
    cairo_restore(cr);
    g_object_unref(layout);
}

std::optional<std::size_t> characterIndexAt(const NSAttributedString& text, const TextLayoutOptions& options,
                                            CGFloat width, CGPoint point) {
    if (text.string().empty()) return std::nullopt;
    Engine& e = engine();
    std::lock_guard lock(e.mutex);
    PangoLayout* layout = makeLayout(text, options, width);
    Metrics m = metricsOf(layout, options);
    std::optional<std::size_t> result;
    if (point.y >= 0 && point.y < m.size.height) {
        int index = 0, trailing = 0;
        bool inside = pango_layout_xy_to_index(layout, static_cast<int>(point.x * PANGO_SCALE),
                                               static_cast<int>(point.y * PANGO_SCALE), &index, &trailing);
        if (inside) result = static_cast<std::size_t>(index);
    }
    g_object_unref(layout);
    return result;
}

const char* fontDirectory() {
    static const std::string folder = appFontFolder().string();
    return folder.c_str();
}

std::vector<std::string> fontFiles() { return engine().files; }

std::string familyList(const UIFont& font) { return familyListOf(font); }

std::string faceFile(const UIFont& font, const std::string& text) {
    Engine& e = engine();
    std::lock_guard lock(e.mutex);
    PangoLayout* layout = pango_layout_new(e.context);
    pango_layout_set_font_description(layout, describe(font).get());
    pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
    std::string file;
    // The face of the first run of glyphs.
    PangoLayoutLine* line = pango_layout_get_line_readonly(layout, 0);
    if (line && line->runs) {
        auto* run = static_cast<PangoGlyphItem*>(line->runs->data);
        if (PANGO_IS_FC_FONT(run->item->analysis.font)) {
            FcPattern* pattern = pango_fc_font_get_pattern(PANGO_FC_FONT(run->item->analysis.font));
            FcChar8* path = nullptr;
            FcBool embolden = FcFalse;
            if (pattern && FcPatternGetString(pattern, FC_FILE, 0, &path) == FcResultMatch) {
                file = reinterpret_cast<const char*>(path);
                // A face made bolder than its file draws is not its own face.
                if (FcPatternGetBool(pattern, FC_EMBOLDEN, 0, &embolden) == FcResultMatch && embolden)
                    file += " (emboldened)";
            }
        }
    }
    g_object_unref(layout);
    return file;
}

int unknownGlyphCount(const UIFont& font, const std::string& text) {
    Engine& e = engine();
    std::lock_guard lock(e.mutex);
    PangoLayout* layout = pango_layout_new(e.context);
    pango_layout_set_font_description(layout, describe(font).get());
    pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
    const int count = pango_layout_get_unknown_glyphs_count(layout);
    g_object_unref(layout);
    return count;
}

void clearCache() {
    Engine& e = engine();
    std::lock_guard lock(e.mutex);
    e.cache.clear();
}

} // namespace TextLayout

namespace {
PangoFontMetrics* metricsFor(const UIFont& font) {
    return pango_context_get_metrics(engine().context, describe(font).get(), pango_language_from_string("en"));
}
template <class F>
CGFloat fontMetric(const UIFont& font, F get) {
    Engine& e = engine();
    std::lock_guard lock(e.mutex);
    PangoFontMetrics* m = metricsFor(font);
    CGFloat v = static_cast<CGFloat>(get(m)) / PANGO_SCALE;
    pango_font_metrics_unref(m);
    return v;
}
} // namespace

CGFloat UIFont::ascender() const { return fontMetric(*this, pango_font_metrics_get_ascent); }
CGFloat UIFont::descender() const { return -fontMetric(*this, pango_font_metrics_get_descent); }
// One line of text as the layout stacks them: ascent and descent, no extra leading.
CGFloat UIFont::lineHeight() const { return ascender() - descender(); }

} // namespace UIKit
