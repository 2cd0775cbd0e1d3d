/*
 * Builds attributed strings from styles whose parts may be unset. A style is translated to
 * attributes, put on text, or laid over another style; styled() does all three while it scans
 * tagged markup once, keeping a stack of open tags whose top holds the style in force.
 * highlighted() instead adds a second style over a byte range, and sizeThatFits() measures a
 * finished string through the text layout.
 */
#include "Platform/AttributedText/AttributedText.hpp"

#include "Platform/UIKit/Text/TextLayout.hpp"

#include <cmath>

namespace AttributedText {

using namespace UIKit;

NSAttributes Style::attributes() const {
    NSAttributes a;
    a.font = font;
    a.foregroundColor = color;
    a.backgroundColor = backgroundColor;
    a.kern = tracking;
    a.underlineStyle = underline;
    a.baselineOffset = baselineOffset;
    // Once one part is set, the others get definite values too: setting only the alignment also
    // fixes the line spacing at 0.
    if (alignment || lineSpacing || lineHeightMultiple || paragraphSpacing || firstLineHeadIndent || lineBreakMode) {
        NSParagraphStyle p;
        p.alignment = alignment.value_or(p.alignment);
        p.lineSpacing = lineSpacing.value_or(0);
        p.lineHeightMultiple = lineHeightMultiple.value_or(0);
        p.paragraphSpacing = paragraphSpacing.value_or(0);
        p.firstLineHeadIndent = firstLineHeadIndent.value_or(0);
        p.lineBreakMode = lineBreakMode.value_or(p.lineBreakMode);
        a.paragraphStyle = p;
    }
    return a;
}

NSAttributedString Style::apply(const std::string& text) const { return NSAttributedString(text, attributes()); }

Style Style::merged(const Style& o) const {
    Style s = *this;
    if (o.font) s.font = o.font;
    if (o.color) s.color = o.color;
    if (o.backgroundColor) s.backgroundColor = o.backgroundColor;
    if (o.alignment) s.alignment = o.alignment;
    if (o.tracking) s.tracking = o.tracking;
    if (o.lineSpacing) s.lineSpacing = o.lineSpacing;
    if (o.lineHeightMultiple) s.lineHeightMultiple = o.lineHeightMultiple;
    if (o.paragraphSpacing) s.paragraphSpacing = o.paragraphSpacing;
    if (o.firstLineHeadIndent) s.firstLineHeadIndent = o.firstLineHeadIndent;
    if (o.lineBreakMode) s.lineBreakMode = o.lineBreakMode;
    // Underline and baseline offset are not optional, so their defaults count as unset: a style
    // laid on top can add an underline but cannot remove one.
    if (o.underline != NSUnderlineStyle::none) s.underline = o.underline;
    if (o.baselineOffset != 0) s.baselineOffset = o.baselineOffset;
    return s;
}

namespace {

// A tag still waiting for its closing tag. Its style is already merged with those around it, so
// only the top of the stack matters for new text.
struct Open {
    const TagRule* rule;
    std::string name;
    std::size_t start; // byte offset in the output text
    Style style;       // the style inside this tag
};

// The first rule for a tag wins. The pointer leads into `rules`, which must stay unchanged while
// it is in use.
const TagRule* ruleFor(const std::vector<TagRule>& rules, const std::string& name) {
    for (const auto& r : rules)
        if (r.tag == name) return &r;
    return nullptr;
}

} // namespace

NSAttributedString styled(const std::string& markup, const Style& base, const std::vector<TagRule>& rules) {
    NSAttributedString out;
    std::vector<Open> stack;
    std::string pending;
    // The text gathered so far goes out in the innermost style.
    auto flush = [&] {
        if (pending.empty()) return;
        out.append((stack.empty() ? base : stack.back().style).apply(pending));
        pending.clear();
    };
    std::size_t i = 0;
    while (i < markup.size()) {
        if (markup[i] == '<') {
            auto close = markup.find('>', i);
            if (close != std::string::npos) {
                bool closing = i + 1 < close && markup[i + 1] == '/';
                // Leaves out the bracket and any slash: for a closing "bold" tag at i, close is i
                // + 6, so the name starts at i + 2 and is 4 long.
                std::string name = markup.substr(i + (closing ? 2 : 1), close - i - (closing ? 2 : 1));
                if (!closing) {
                    if (const TagRule* rule = ruleFor(rules, name)) {
                        // Earlier text must go out before the push, while the outer style is on
                        // top; only then is out.length() where the tagged text starts.
                        flush();
                        Style inner = (stack.empty() ? base : stack.back().style).merged(rule->style);
                        stack.push_back({rule, name, out.length(), inner});
                        i = close + 1;
                        continue;
                    }
                } else if (!stack.empty() && stack.back().name == name) {
                    // Flushed before the pop, so the last text still gets the inner style. Only
                    // the innermost tag can be closed; a closing tag out of order is kept as text.
                    flush();
                    Open open = stack.back();
                    stack.pop_back();
                    if (open.rule->link) {
                        // The link waits for the closing tag because its function needs the whole
                        // tagged text, nested parts included. A tag left open to the end is styled
                        // but gets no link.
                        std::string tagged = out.string().substr(open.start);
                        if (auto url = open.rule->link(tagged)) {
                            NSAttributes link;
                            link.link = *url;
                            out.addAttributes(link, open.start, out.length() - open.start);
                        }
                    }
                    i = close + 1;
                    continue;
                }
            }
        }
        pending += markup[i++];
    }
    flush();
    return out;
}

NSAttributedString highlighted(const std::string& text, const Style& base, const Style& highlight, std::size_t location,
                               std::size_t length) {
    NSAttributedString out = base.apply(text);
    out.addAttributes(highlight.attributes(), location, length);
    return out;
}

CGSize sizeThatFits(const NSAttributedString& text, CGFloat width, int numberOfLines) {
    TextLayoutOptions options;
    options.numberOfLines = numberOfLines;
    options.lineBreakMode = NSLineBreakMode::byWordWrapping;
    auto m = TextLayout::measure(text, options, width);
    // The margin keeps a rounding error such as 20.0000001 from becoming 21, while 20.3 still
    // does.
    return {std::ceil(m.size.width - 1e-6), std::ceil(m.size.height - 1e-6)};
}

} // namespace AttributedText
