/*
 * Runs the answer box in which the user types a name. Each edit first passes
 * shouldChangeCharacters, which reports the resulting text and refuses it above the limit; an
 * accepted edit then reaches textFieldDidChange, which swaps the spaces, refreshes the placeholder
 * and resizes the box. The return key leads to confirmName, which trims the text, reports it and
 * drops the keyboard. The error line follows the model and not the field, so it appears only when
 * the owner feeds the reported text back as nameInput.
 */
#include "App/UI/Onboarding/ChatCells/OnboardingNameSelectionCell.hpp"

#include "App/Resources/Localizable.hpp"
#include "App/Shared/Components/StyleUtilities.hpp"
#include "App/UI/Shared/ChatCells/OnboardingSelectionCell.hpp"
#include "Mornel/Sources/UIKit/TargetActionable.hpp"
#include "Platform/AttributedText/AttributedText.hpp"
#include "Platform/Foundation/Values/Text.hpp"

#include <algorithm>
#include <cmath>

namespace OnboardingCells {

namespace {

// The code point starting at `at` and its length in bytes (well-formed input).
std::pair<char32_t, std::size_t> decodeAt(const std::string& text, std::size_t at) {
    // Without the cast a byte from 0x80 up could be negative where char is signed, and would pass
    // the ASCII test below.
    const auto c = static_cast<unsigned char>(text[at]);
    if (c < 0x80) return {c, 1};
    // The lead byte gives the length: 0xC2 starts two bytes, 0xE2 three and 0xF0 four.
    std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
    // Keeps the loop below inside the text when a sequence is cut off at its end.
    length = std::min(length, text.size() - at);
    char32_t value = c & (length == 2 ? 0x1F : length == 3 ? 0x0F : 0x07);
    // Each following byte adds six bits. For C2 A0 the lead gives 0x02, and (0x02 << 6) | 0x20 is
    // 0xA0, the no-break space.
    for (std::size_t i = 1; i < length; ++i) value = (value << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3F);
    return {value, length};
}

bool isWhiteSpaceOrNewline(char32_t c) {
    return c == ' ' || (c >= 0x09 && c <= 0x0D) || c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
           c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Where the character that ends at `end` starts.
std::size_t previousStart(const std::string& text, std::size_t end) {
    // Needs end > 0, since end - 1 would wrap otherwise. Continuation bytes have the form 10xxxxxx
    // and are stepped over: in 61 C2 A0 with end 3 the walk goes from 2 to 1 and returns 1.
    std::size_t at = end - 1;
    while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
    return at;
}

const char* const noBreakSpace = "\u00A0";

AttributedText::Style placeholderStyle() {
    AttributedText::Style style;
    style.font = Components::muliSemibold(14);
    style.color = UIKit::UIColor::black().withAlphaComponent(0.39);
    style.alignment = UIKit::NSTextAlignment::right;
    return style;
}

} // namespace

std::string trimmedName(const std::string& raw) {
    // Repaired first, because decodeAt and previousStart both count on well-formed UTF-8.
    const std::string text = Foundation::Text::wellFormed(raw);
    std::size_t begin = 0, end = text.size();
    while (begin < end) {
        auto [c, n] = decodeAt(text, begin);
        if (!isWhiteSpaceOrNewline(c)) break;
        begin += n;
    }
    // Stopping at begin lets an all-blank text end as an empty string. For the bytes 20 41 6C C2
    // A0 begin becomes 1 and end drops from 5 to 3, which leaves "Al".
    while (end > begin) {
        const std::size_t start = previousStart(text, end);
        if (!isWhiteSpaceOrNewline(decodeAt(text, start).first)) break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

std::string withNoBreakSpaces(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        // Going byte by byte works in UTF-8, as 0x20 never occurs inside a longer sequence. Each
        // swapped space takes two bytes, so the result can outgrow the reserved size.
        if (c == ' ') out += noBreakSpace;
        else out += c;
    }
    return out;
}

OnboardingNameSelectionCell::OnboardingNameSelectionCell(UIKit::CGRect frame)
    : OnboardingChatCell(frame),
      container_(std::make_shared<UIKit::UIView>()),
      textfield_(std::make_shared<UIKit::UITextField>()),
      errorField_(std::make_shared<UIKit::UITextField>()) {}

void OnboardingNameSelectionCell::setup() {
    contentView()->addSubview(container_);
    container_->addSubview(textfield_);
    contentView()->addSubview(errorField_);
    textfield_->setDelegate(shared<OnboardingNameSelectionCell>());
    // The field keeps this handler and the cell keeps the field, so a strong capture would hold
    // the cell alive in a cycle.
    std::weak_ptr<OnboardingNameSelectionCell> weak = shared<OnboardingNameSelectionCell>();
    Mornel::on<UIKit::UITextField>(textfield_, UIKit::UIControl::Event::editingChanged(),
                                   [weak](std::shared_ptr<UIKit::UITextField>) {
                                       if (auto cell = weak.lock()) cell->textFieldDidChange();
                                   });
}

void OnboardingNameSelectionCell::style() {
    textfield_->setAutocorrection(false);
    textfield_->setAutocapitalization(true);
    textfield_->setTextAlignment(UIKit::NSTextAlignment::right);
    setPlaceholderFor("");
    // layoutContainer measures the typed text with this same style; a different font here would
    // make the box too wide or too narrow.
    const auto option = optionTextStyle();
    textfield_->setFont(option.font);
    textfield_->setTextColor(UIKit::UIColor::displayP3(0.37, 0.35, 0.46, 1));
    errorField_->setText(Localizable::onboardingNameError());
    errorField_->setFont(Components::muliRegular(12));
    errorField_->setTextColor(Components::styleColor("AAAAAA"));
    errorField_->setTextAlignment(UIKit::NSTextAlignment::right);
    errorField_->setUserInteractionEnabled(false);
    // Hidden until update() finds a name above the limit.
    errorField_->setAlpha(0);
}

void OnboardingNameSelectionCell::setPlaceholderFor(const std::string& text) {
    const std::string placeholder =
        text.empty() ? Localizable::Onboarding::NameSelection::textfieldPlaceholder() : "";
    textfield_->setAttributedPlaceholder(placeholderStyle().apply(placeholder));
}

bool OnboardingNameSelectionCell::shouldChangeCharacters(UIKit::UITextField& field, std::size_t location,
                                                         std::size_t length, const std::string& replacement) {
    const std::string& current = field.text();
    // location and length count bytes here. Subtracting avoids the overflow that location + length
    // could have: with 5 bytes, location 3 and length 3, 3 > 2 refuses the edit before anything is
    // reported.
    if (location > current.size() || length > current.size() - location) return false;
    std::string candidate = current;
    candidate.replace(location, length, replacement);
    // Reported before the limit is tested, so the owner also learns of a refused text; that is
    // what can bring up the error line.
    if (userInputCharacter) userInputCharacter(candidate);
    // Counts perceived characters, so a letter with a combining accent is one. 30 are taken, the
    // 31st is refused.
    return Foundation::Text::graphemeCount(candidate) <= maximumNameLength;
}

void OnboardingNameSelectionCell::textFieldDidChange() {
    const std::string shown = withNoBreakSpaces(textfield_->text());
    if (shown != textfield_->text()) textfield_->setText(shown);
    // Must come before layoutContainer, which measures the placeholder when the field is empty.
    setPlaceholderFor(shown);
    layoutContainer();
}

bool OnboardingNameSelectionCell::textFieldShouldReturn(UIKit::UITextField&) {
    confirmName();
    return false;
}

void OnboardingNameSelectionCell::confirmName() {
    const std::string name = trimmedName(textfield_->text());
    if (name.empty()) return;
    if (userDidSetName) userDidSetName(name);
    textfield_->resignFirstResponder();
}

void OnboardingNameSelectionCell::update(const std::optional<OnboardingNameSelectionCellVM>&) {
    const auto& vm = model();
    // Tests the model's text, because typing cannot push the field itself past the limit. Without
    // a model the line stays hidden.
    const bool tooLong = vm && Foundation::Text::graphemeCount(vm->nameInput) > maximumNameLength;
    errorField_->setAlpha(tooLong ? 1 : 0);
}

CGFloat OnboardingNameSelectionCell::maximumWidth() const {
    // A cell 390 wide gives 351; at 400 the 0.9 share would be 360, so the cap of 356 applies.
    return std::min<CGFloat>(maximumBubbleWidth, 0.9 * bounds().size.width);
}

void OnboardingNameSelectionCell::layoutSubviews() {
    OnboardingChatCell::layoutSubviews();
    const auto size = bounds().size;
    // Goes first, as the error line is placed under the box's new frame.
    layoutContainer();
    const auto box = container_->frame();
    errorField_->setFrame({0, box.origin.y + box.size.height + errorTop, size.width - errorRight, errorHeight});
}

void OnboardingNameSelectionCell::layoutContainer() {
    const CGFloat maximum = maximumWidth();
    // The box hugs the typed text (or the placeholder), on one line.
    const std::string& typed = textfield_->text();
    const auto shown = typed.empty() ? textfield_->attributedPlaceholder().value_or(UIKit::NSAttributedString())
                                     : optionTextStyle().apply(typed);
    // The floor of 0 covers a cell without a size yet, where maximum - 38 is negative.
    auto fitting = AttributedText::sizeThatFits(shown, std::max<CGFloat>(0, maximum - 2 * textInset), 1);
    // Rounded up with 2 points to spare: a text 80.3 wide becomes 83, and the box 83 + 38 = 121.
    fitting.width = std::ceil(fitting.width) + 2;
    const CGFloat width = std::min(fitting.width + 2 * textInset, maximum);
    const CGFloat height = fitting.height + textTop + textBottom;
    const auto cell = bounds().size;
    container_->setFrame({cell.width - containerRight - width, containerTop, width, height});
    // The field is as wide as the widest answer, 38 from the cell's right
    // edge, 16 below its top and 38 above its bottom, so that its one line
    // stands in the middle of the box; in the box's own coordinates.
    const CGFloat fieldWidth = std::max<CGFloat>(0, maximum - 2 * textInset);
    // The field may reach out of the box on the left. With a 351 maximum and a 121 box it is 313
    // wide at x = -211, so its right edge stays 19 inside the box however long the text is.
    textfield_->setFrame({width - textInset - fieldWidth, textTop, fieldWidth,
                          std::max<CGFloat>(0, cell.height - (containerTop + textTop) - (textBottom + fieldBottom))});
    applyAnswerContainerLook(*container_, answerContainerColor());
}

void OnboardingNameSelectionCell::setupTransitionIdentifiers(int index) {
    markWithFade(*container_, containerTransitionId(index));
}

void OnboardingNameSelectionCell::clearTransitionIdentifiers() {
    clearMarks(*this);
    clearMarks(*container_);
}

} // namespace OnboardingCells
