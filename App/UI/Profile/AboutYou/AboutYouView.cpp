/*
 * Draws the About You page as a title, a close button and three rows between two separators.
 * AboutYouView::update() turns each optional answer into text and passes it to a row as an
 * AboutYouInfoVM; the row then sets its own labels. Taps travel the other way, from a row's
 * didTapCell to the page's hook of the same purpose. Frames are computed by hand from top to
 * bottom, so each one relies on those set before it.
 */
#include "App/UI/Profile/AboutYou/AboutYouView.hpp"

#include "App/Logic/Profile/ProfileLogic.hpp"
#include "App/Resources/Localizable.hpp"
#include "App/Shared/Components/ImageAssets.hpp"
#include "App/Shared/Components/StyleUtilities.hpp"
#include "App/Shared/Components/ViewHelpers.hpp"
#include "App/UI/Profile/EditSheets/EditSheets.hpp"
#include "App/UI/Profile/ProfileStyles.hpp"
#include "App/UI/Shared/ChatCells/OnboardingStyles.hpp"
#include "App/UI/Shared/Styles/ScreenStyles.hpp"
#include "Platform/Prestal/Prestal.hpp"

namespace {

using UIKit::CGFloat;

using InfoType = AboutYouInfoVM::InfoType;

AttributedText::Style rowStyle(UIKit::NSTextAlignment alignment) {
    return ScreenStyles::textStyle(Components::muliRegular(16), UIKit::UIColor::displayP3(0.36, 0.35, 0.42, 0.8),
                                   alignment, 0.2);
}

std::string label(InfoType type) {
    switch (type) {
    case InfoType::name: return Localizable::Profile::AboutYou::name();
    case InfoType::birthYear: return Localizable::Profile::AboutYou::birthYear();
    // Gender leaves the switch and takes the return below it, so the function gives a string on
    // every path.
    case InfoType::gender: break;
    }
    return Localizable::Profile::AboutYou::gender();
}

} // namespace

void AboutYouInfoView::setup() {
    addSubview(title_);
    addSubview(info_);
    addSubview(border_);
    border_->setBackgroundColor(UIKit::UIColor::black().withAlphaComponent(0.15));
}

void AboutYouInfoView::update(const std::optional<AboutYouInfoVM>& oldModel) {
    const auto& vm = model();
    // The first model always passes, because an empty oldModel never equals a filled one. An equal
    // model leaves the labels and the counter alone.
    if (!vm || vm == oldModel) return;
    title_->setAttributedText(rowStyle(UIKit::NSTextAlignment::left).apply(label(vm->type)));
    info_->setAttributedText(rowStyle(UIKit::NSTextAlignment::right).apply(vm->info));
    title_->setNumberOfLines(1);
    info_->setNumberOfLines(1);
    border_->setHidden(!vm->hasBottomBorder);
    ++textUpdates_;
    setNeedsLayout();
}

void AboutYouInfoView::layoutSubviews() {
    const auto size = bounds().size;
    // Each label gets 43% of the width inside a 5% margin, so the two never meet. At 400 points
    // the title spans 20 to 192 and the answer 208 to 380.
    const CGFloat width = 0.43 * size.width;
    // The huge height means no limit, so the label reports the height it needs at this width.
    const CGFloat titleHeight = title_->sizeThatFits({width, 1e6}).height;
    title_->setFrame({0.05 * size.width, (size.height - titleHeight) / 2, width, titleHeight});
    const CGFloat infoHeight = info_->sizeThatFits({width, 1e6}).height;
    info_->setFrame({size.width - 0.05 * size.width - width, (size.height - infoHeight) / 2, width, infoHeight});
    // The line starts at 10% and runs to the right edge: 40 to 400 in a row 400 points wide.
    border_->setFrame({0.1 * size.width, size.height - 1, 0.9 * size.width, 1});
}

// Nothing waits for the touch to end, so one that later slides away has already fired.
void AboutYouInfoView::touchesBegan(const UIKit::UITouches&, const UIKit::UIEvent*) {
    if (didTapCell) didTapCell();
}

void AboutYouView::setup() {
    for (const std::shared_ptr<UIKit::UIView>& view : std::initializer_list<std::shared_ptr<UIKit::UIView>>{
             title_, closeButton_, topSeparator_, nameCell_, birthYearCell_, genderCell_, bottomSeparator_})
        addSubview(view);
    auto self = shared<AboutYouView>();
    // The member pointers name the page's hooks instead of copying them now, when they may still
    // be empty. The weak owner keeps a row from holding the page that holds it.
    nameCell_->didTapCell = Components::weakOwnerForwarder(self, &AboutYouView::didTapChangeName);
    birthYearCell_->didTapCell = Components::weakOwnerForwarder(self, &AboutYouView::didTapChangeBirthYear);
    genderCell_->didTapCell = Components::weakOwnerForwarder(self, &AboutYouView::didTapChangeGender);
    Components::forwardTouchUpInside(closeButton_, self, &AboutYouView::didTapCloseButton);
    nameCell_->setAccessibilityIdentifier("aboutYou.name");
    birthYearCell_->setAccessibilityIdentifier("aboutYou.birthYear");
    genderCell_->setAccessibilityIdentifier("aboutYou.gender");
    closeButton_->setAccessibilityIdentifier("aboutYou.close");
}

void AboutYouView::style() {
    setBackgroundColor(UIKit::UIColor::white());
    auto style = ScreenStyles::textStyle(Components::muliRegular(40), Components::styleColor("#7659ff"),
                                         UIKit::NSTextAlignment::left, 0);
    // Drops whatever tracking textStyle put into the style, so the large title carries none.
    style.tracking.reset();
    style.lineSpacing = 1;
    title_->setAttributedText(style.apply(Localizable::Profile::aboutYou()));
    title_->setNumberOfLines(1);
    closeButton_->setBackgroundImage(imageForAsset(Assets::closeAccent), UIKit::UIControlState::normal());
    topSeparator_->setBackgroundColor(UIKit::UIColor::black().withAlphaComponent(0.15));
    bottomSeparator_->setBackgroundColor(UIKit::UIColor::black().withAlphaComponent(0.15));
}

void AboutYouView::update(const std::optional<AboutYouVM>& oldModel) {
    const auto& vm = model();
    if (!vm || vm == oldModel) return;
    // A missing answer becomes an empty string, so the row stays in place with just its label.
    nameCell_->setModel(AboutYouInfoVM{InfoType::name, vm->name.value_or(""), true});
    birthYearCell_->setModel(AboutYouInfoVM{InfoType::birthYear, vm->birthYear ? std::to_string(*vm->birthYear) : "", true});
    std::string gender;
    // No gender leaves the text empty; a value other than male takes the female text.
    if (vm->gender)
        gender = *vm->gender == Models::OnboardingData::Gender::male
                     ? Localizable::Profile::AboutYou::male()
                     : Localizable::Profile::AboutYou::female();
    // The last row has no border of its own, since bottomSeparator_ is drawn right below it at
    // full width.
    genderCell_->setModel(AboutYouInfoVM{InfoType::gender, gender, false});
}

void AboutYouView::layoutSubviews() {
    const auto size = bounds().size;
    const auto safe = safeAreaInsets();
    // 52 is the 26-point margin on both sides. The clamp gives 0 instead of a negative width while
    // the view is narrower than that.
    const CGFloat titleWidth = std::max<CGFloat>(0, size.width - 52);
    const CGFloat titleHeight = title_->sizeThatFits({titleWidth, 1e6}).height;
    title_->setFrame({26, safe.top + 20, titleWidth, titleHeight});
    const auto close = ProfileStyles::naturalSize(*closeButton_);
    // Needs the title's frame, as the button is centred on the title's middle line. Its right edge
    // stays 26 points from the side.
    closeButton_->setFrame({size.width - 26 - close.width, title_->frame().midY() - close.height / 2, close.width,
                            close.height});
    topSeparator_->setFrame({0, title_->frame().maxY() + 34, size.width, 1});
    // Rows stack from the separator's lower edge. If that is 121, they start at 121, 171 and 221,
    // and the bottom separator lands at 271.
    CGFloat y = topSeparator_->frame().maxY();
    for (const auto& cell : {nameCell_, birthYearCell_, genderCell_}) {
        cell->setFrame({0, y, size.width, 50});
        y += 50;
    }
    bottomSeparator_->setFrame({0, y, size.width, 1});
}
