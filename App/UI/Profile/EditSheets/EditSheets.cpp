/*
 * Implements three modal sheets for editing the name, gender and birth year on top of one common
 * card with save and cancel. An edit travels from the input through a view closure into the
 * controller's local state, from which a view model is made that sets the save button and, where
 * needed, the input. Nothing reaches the store until save, when the controller hides the sheet and
 * then dispatches the change; cancel just hides it. The sheets differ in their input, title and
 * action. Each view's setup has to run before update or layout, because it creates the sheet they
 * use.
 */
#include "App/UI/Profile/EditSheets/EditSheets.hpp"

#include "App/Logic/Onboarding/OnboardingLogic.hpp"
#include "App/Logic/Profile/ProfileLogic.hpp"
#include "App/Logic/Shell/RouteTableHook.hpp"
#include "App/Resources/Localizable.hpp"
#include "App/Shared/Components/StyleUtilities.hpp"
#include "App/Shared/Components/ViewHelpers.hpp"
#include "App/UI/Shared/ChatCells/OnboardingBirthYearPickerCell.hpp"
#include "App/UI/Shared/ChatCells/OnboardingChatCell.hpp"
#include "App/UI/Shared/Styles/ScreenStyles.hpp"
#include "Platform/Prestal/Prestal.hpp"

#include <algorithm>

namespace {

using UIKit::CGFloat;

UIKit::UIColor accent() { return UIKit::UIColor::displayP3(0.46, 0.35, 1.0, 1); }
UIKit::UIColor hairline() { return UIKit::UIColor::displayP3(0.37, 0.35, 0.46, 1); }

// Truncation at the tail keeps a text that is too long on its line with an ellipsis.
AttributedText::Style centred(UIKit::UIFontPtr font, UIKit::UIColor color) {
    AttributedText::Style style;
    style.font = std::move(font);
    style.color = color;
    style.alignment = UIKit::NSTextAlignment::center;
    style.lineBreakMode = UIKit::NSLineBreakMode::byTruncatingTail;
    return style;
}

// Makes a new label for each call; both row builders ignore the view the picker offers for reuse.
std::shared_ptr<UIKit::UILabel> rowLabel(const AttributedText::Style& style, const std::string& text) {
    auto label = std::make_shared<UIKit::UILabel>();
    label->setAttributedText(style.apply(text));
    return label;
}

// nullopt has its own text, so a missing gender is not shown as one of the two values.
std::string genderText(std::optional<Gender> gender) {
    if (!gender) return Localizable::GenderPicker::notSet();
    return *gender == Gender::male ? Localizable::Profile::AboutYou::male()
                                   : Localizable::Profile::AboutYou::female();
}

} // namespace

// --- Common sheet -------------------------------------------------------------------------------

void EditSheetView::setupSheet(const std::shared_ptr<UIKit::UIView>& input, const std::string& titleText,
                               std::function<void()> beforeForwarding) {
    // Added before the card so that it lies behind it.
    addSubview(background_);
    addSubview(contentContainer_);
    // The input is placed inside the card like the rest, so frames in layoutSheet are relative to
    // the card and not to the screen.
    for (const std::shared_ptr<UIKit::UIView>& view : std::initializer_list<std::shared_ptr<UIKit::UIView>>{
             title_, input, saveButtonSeparator_, saveButton_, cancelButtonSeparator_, cancelButton_})
        contentContainer_->addSubview(view);
    Prestal::setModifiers(*contentContainer_, {Prestal::Fade{}, Prestal::Scale{0.7, 0.7}});
    auto self = shared<EditSheetView>();
    // The buttons belong to this sheet and keep the handlers, so those hold it weakly.
    std::weak_ptr<EditSheetView> weak = self;
    // Makes a touch handler for a given closure member. The member is read at the time of the tap,
    // so a controller can assign it after setup. beforeForwarding is copied into both button
    // handlers and runs ahead of the closure, for instance to drop the keyboard before the sheet
    // closes.
    auto forward = [weak, beforeForwarding](std::function<void()> EditSheetView::*property) {
        return [weak, beforeForwarding, property](std::shared_ptr<SardelElements::TextButton> sender) {
            if (beforeForwarding) beforeForwarding();
            Components::invokeWeakOwnerClosure(sender, weak, property);
        };
    };
    Mornel::on<SardelElements::TextButton>(saveButton_, UIKit::UIControl::Event::touchUpInside(),
                                          forward(&EditSheetView::didTapSaveButton));
    Mornel::on<SardelElements::TextButton>(cancelButton_, UIKit::UIControl::Event::touchUpInside(),
                                          forward(&EditSheetView::didTapCancelButton));
    // A tap beside the card counts as cancel. It goes directly to the closure, without
    // beforeForwarding.
    OnboardingCells::addTapAction(*background_, Components::weakOwnerForwarder(self, &EditSheetView::didTapCancelButton));

    // The sheet itself stays clear; the dimming comes from background_ alone, which leaves the
    // screen below visible.
    setBackgroundColor(UIKit::UIColor::clear());
    background_->setBackgroundColor(UIKit::UIColor::displayP3(0, 0, 0, 0.26));
    Components::styleCardContainer(*contentContainer_);
    title_->setAttributedText(centred(Components::muliBold(16), UIKit::UIColor::displayP3(0.57, 0.54, 0.68, 1)).apply(titleText));
    ScreenStyles::shrinkToFit(*title_, 1, 0.7);
    saveButton_->setAttributedTitle(centred(Components::muliHeavy(17), accent()).apply(Localizable::save()),
                                    UIKit::UIControlState::normal());
    cancelButton_->setAttributedTitle(
        centred(Components::muliBold(14), accent()).apply(Localizable::cancel()),
        UIKit::UIControlState::normal());
    saveButtonSeparator_->setBackgroundColor(hairline().withAlphaComponent(0.2));
    cancelButtonSeparator_->setBackgroundColor(hairline().withAlphaComponent(0.2));
    background_->setAccessibilityIdentifier("sheet.backdrop");
    contentContainer_->setAccessibilityIdentifier("sheet.card");
    saveButton_->setAccessibilityIdentifier("sheet.save");
    cancelButton_->setAccessibilityIdentifier("sheet.cancel");
}

// Stacks the parts from top to bottom in card coordinates and takes the card's height from the
// last one. placeInput receives the card width and the input's top edge, sets the input's frame
// and returns its bottom edge, so each sheet chooses its own input height.
void EditSheetView::layoutSheet(bool centredCard,
                                const std::function<CGFloat(CGFloat width, CGFloat top)>& placeInput) {
    const auto size = bounds().size;
    background_->setFrame(bounds());
    const CGFloat width = centredCard ? 0.9 * size.width : 0.9 * size.width;
    const CGFloat titleWidth = 0.9 * width;
    const CGFloat titleHeight = title_->sizeThatFits({titleWidth, 1e6}).height;
    title_->setFrame({(width - titleWidth) / 2, 25, titleWidth, titleHeight});
    // A title 20 high ends at 45, so the input starts at 73. A picker of 124 then ends at 197.
    const CGFloat inputBottom = placeInput(width, title_->frame().maxY() + 28);
    saveButtonSeparator_->setFrame({0, inputBottom + 23, width, 0.5});
    saveButton_->setFrame({0, saveButtonSeparator_->frame().maxY(), width, 50});
    cancelButtonSeparator_->setFrame({0, saveButton_->frame().maxY(), width, 0.5});
    cancelButton_->setFrame({0, cancelButtonSeparator_->frame().maxY(), width, 50});
    Components::addBorders(*cancelButton_, Components::UIRectEdge::top(), hairline(), 1);
    // Continuing with that picker: the line starts at 220, save at 220.5, the second line at 270.5
    // and cancel at 271, for a height of 321.
    const CGFloat height = cancelButton_->frame().maxY();
    // A centred card moves with its height: 321 in a view of 800 starts at 239.5. The other kind
    // starts at 144 there, whatever its height.
    const CGFloat top = centredCard ? (size.height - height) / 2 : 0.18 * size.height;
    contentContainer_->setFrame({(size.width - width) / 2, top, width, height});
}

// --- Name -------------------------------------------------------------------------------------------

std::optional<ChangeNameVM> ChangeNameVM::make(const AppState* state, const ChangeNameLS& local) {
    // Without a state there is no model, and the view's update returns before touching the input.
    if (!state) return std::nullopt;
    // Keeps the stored name and the draft side by side, which is what lets isSaveEnabled compare
    // them.
    return ChangeNameVM{state->userData.onboarding.name, local.currentText};
}

// nullopt covers both an untouched field and a text that normalisedName turns down, so callers
// need a single test.
std::optional<std::string> ChangeNameVM::nameToSave() const {
    return currentText ? OnboardingLogic::normalisedName(*currentText) : std::nullopt;
}

// Compares the normalised draft, not the raw text. With "Ann" stored, typing "Ann " comes out as
// "Ann" again and leaves save disabled. If no name is stored, every accepted draft counts as
// different.
bool ChangeNameVM::isSaveEnabled() const {
    const auto candidate = nameToSave();
    return candidate && candidate != name;
}

// Fixes the title and re-exports layoutSheet, so that ChangeNameView can call what the base keeps
// for its subclasses.
class ChangeNameView::Sheet : public EditSheetView {
public:
    void setupWith(const std::shared_ptr<UIKit::UIView>& input, std::function<void()> before) {
        setupSheet(input, Localizable::Profile::AboutYou::changeName(), std::move(before));
    }
    using EditSheetView::layoutSheet;
};

void ChangeNameView::setup() {
    // The local pointer keeps the derived type for setupWith. layoutSubviews later casts sheet_
    // back to Sheet without a check, which holds because only this assignment fills it.
    auto sheet = std::make_shared<Sheet>();
    sheet_ = sheet;
    addSubview(sheet_);
    textFieldBackground_->addSubview(textField_);
    // Held weakly because the sheet's buttons keep the handler while the sheet contains the field.
    std::weak_ptr<UIKit::UITextField> field = textField_;
    sheet->setupWith(textFieldBackground_, [field] {
        if (auto f = field.lock()) f->resignFirstResponder();
    });
    textFieldBackground_->setBackgroundColor(UIKit::UIColor::displayP3(0.94, 0.93, 0.96, 1));
    textFieldBackground_->layer().cornerRadius = 10;
    textField_->setFont(Components::muliRegular(17));
    textField_->setTextAlignment(UIKit::NSTextAlignment::left);
    textField_->setTextColor(UIKit::UIColor::displayP3(0.15, 0.15, 0.17, 1));
    textField_->setReturnKeyType(UIKit::UIReturnKeyType::go);
    // Keeps the return key inactive while the field is empty.
    textField_->setEnablesReturnKeyAutomatically(true);
    textField_->setTintColor(UIKit::UIColor::displayP3(0.64, 0.63, 0.71, 1));
    textField_->setAutocorrection(false);
    textField_->setAutocapitalization(false);
    textField_->setAccessibilityIdentifier("changeName.field");
    // Needs a shared_ptr owner for this view, so setup cannot be called from a constructor.
    auto self = shared<ChangeNameView>();
    textField_->setDelegate(std::static_pointer_cast<UIKit::UITextFieldDelegate>(self));
    std::weak_ptr<ChangeNameView> weak = self;
    // Only passes the text on. The draft lives in the controller's local state and comes back
    // through update.
    Mornel::on<UIKit::UITextField>(textField_, UIKit::UIControl::Event::editingChanged(),
                                   [weak](std::shared_ptr<UIKit::UITextField> sender) {
                                       auto view = weak.lock();
                                       if (view && view->textFieldDidChange && sender)
                                           view->textFieldDidChange(sender->text());
                                   });
}

// Return takes the same path as the save button but does not consult its enabled state; the save
// closure's own nameToSave test still turns away a blank name.
bool ChangeNameView::textFieldShouldReturn(UIKit::UITextField&) {
    if (sheet_->didTapSaveButton) sheet_->didTapSaveButton();
    return true;
}

void ChangeNameView::update(const std::optional<ChangeNameVM>& oldModel) {
    const auto& vm = model();
    if (!vm) return;
    // Writes only on a difference. While the user types, the model brings back the text the field
    // already has, and setting it again could move the caret.
    if (textField_->text() != vm->currentText.value_or("")) textField_->setText(vm->currentText.value_or(""));
    // Limited to the first model, so later updates do not bring back a keyboard that was
    // dismissed.
    if (!oldModel) textField_->becomeFirstResponder();
    sheet_->saveButton()->setEnabled(vm->isSaveEnabled());
}

void ChangeNameView::layoutSubviews() {
    sheet_->setFrame(bounds());
    // false selects the fixed distance from the top.
    static_cast<Sheet&>(*sheet_).layoutSheet(false, [this](CGFloat width, CGFloat top) {
        // A view 375 wide gives a card of 337.5 and a field of about 286.9.
        const CGFloat fieldWidth = 0.85 * width;
        textFieldBackground_->setFrame({(width - fieldWidth) / 2, top, fieldWidth, 36});
        // The inset of 15 on both sides is inside the rounded background; the bound keeps a very
        // narrow card from giving a negative width.
        textField_->setFrame({15, 0, std::max<CGFloat>(0, fieldWidth - 30), 36});
        return textFieldBackground_->frame().maxY();
    });
}

// --- Pickers -------------------------------------------------------------------------------------------

namespace {
// Adds no behaviour; it makes the two base methods public for the picker template.
class PlainSheet : public EditSheetView {
public:
    using EditSheetView::layoutSheet;
    using EditSheetView::setupSheet;
};
} // namespace

// Shared setup of both pickers. It fills sheet_, so a subclass has to call it from setup before
// its update reaches for the save button.
template <class VM, class Value>
void PickerSheetView<VM, Value>::setupPicker(const std::string& title) {
    auto sheet = std::make_shared<PlainSheet>();
    sheet_ = sheet;
    this->addSubview(sheet_);
    sheet->setupSheet(picker_, title);
    // The base depends on a template parameter, so its members need this->. The cast goes down
    // from the base's pointer type with a check at run time.
    auto self = std::dynamic_pointer_cast<PickerSheetView>(this->shared_from_this());
    // The view itself supplies the rows and receives the selection, through the overrides in the
    // subclasses.
    picker_->dataSource = std::static_pointer_cast<UIKit::UIPickerViewDataSource>(self);
    picker_->delegate = std::static_pointer_cast<UIKit::UIPickerViewDelegate>(self);
    picker_->setAccessibilityIdentifier("sheet.picker");
}

// The picker has a fixed height of 124 and full card width. The unchecked cast relies on
// setupPicker having stored a PlainSheet.
template <class VM, class Value>
void PickerSheetView<VM, Value>::layoutSubviews() {
    sheet_->setFrame(this->bounds());
    static_cast<PlainSheet&>(*sheet_).layoutSheet(true, [this](CGFloat width, CGFloat top) {
        picker_->setFrame({0, top, width, 124});
        return picker_->frame().maxY();
    });
}

// The template bodies are in this source file, so the types in use are instantiated here. Another
// picker sheet needs its own line, or linking fails.
template class PickerSheetView<ChangeGenderVM, Gender>;
template class PickerSheetView<ChangeBirthYearVM, std::int64_t>;

std::optional<ChangeGenderVM> ChangeGenderVM::make(const AppState* state, const ChangeGenderLS& local) {
    if (!state) return std::nullopt;
    // The stored gender and the one selected in the sheet stay separate until save.
    return ChangeGenderVM{state->userData.onboarding.gender, local.currentlySelectedGender};
}

// The position in this list is the picker's row, for drawing, selecting and preselecting alike, so
// reordering it moves all three together. The static is built once, and the reference stays valid.
const std::vector<Gender>& ChangeGenderView::genders() {
    static const std::vector<Gender> list{Gender::male, Gender::female};
    return list;
}

void ChangeGenderView::setup() { setupPicker(Localizable::Profile::AboutYou::changeGender()); }

std::shared_ptr<UIKit::UIView> ChangeGenderView::viewForRow(UIKit::UIPickerView&, long row, long,
                                                           std::shared_ptr<UIKit::UIView>) {
    AttributedText::Style style;
    style.font = UIKit::UIFont::systemFont(23);
    style.color = UIKit::UIColor(0.57, 0.54, 0.68, 1);
    style.tracking = 0.7;
    style.lineHeightMultiple = 1.0;
    style.firstLineHeadIndent = 5;
    style.lineBreakMode = UIKit::NSLineBreakMode::byTruncatingTail;
    style.alignment = UIKit::NSTextAlignment::center;
    const auto& list = genders();
    // The range is checked before the index is converted to unsigned; a row outside the list
    // becomes nullopt and shows the "not set" text.
    const std::optional<Gender> value =
        row >= 0 && row < static_cast<long>(list.size()) ? std::optional(list[static_cast<std::size_t>(row)]) : std::nullopt;
    return rowLabel(style, genderText(value));
}

// Ignores a row outside the list and does nothing while no closure is assigned.
void ChangeGenderView::didSelectRow(UIKit::UIPickerView&, long row, long) {
    const auto& list = genders();
    if (row < 0 || row >= static_cast<long>(list.size()) || !didChangePickerSelection) return;
    didChangePickerSelection(list[static_cast<std::size_t>(row)]);
}

void ChangeGenderView::update(const std::optional<ChangeGenderVM>& oldModel) {
    const auto& vm = model();
    if (!vm) return;
    // The wheel is reloaded and positioned for the first model or when the stored gender changes.
    // A selection made by the user changes local state only, so the wheel is left where it was
    // put.
    if (!oldModel || oldModel->gender != vm->gender) {
        picker_->reloadAllComponents();
        const auto& list = genders();
        // The fallback merely gives find a value to look for; the next line decides a missing
        // selection. female leads to row 1, male or no selection to row 0.
        auto found = std::find(list.begin(), list.end(), vm->currentlySelectedGender.value_or(Gender::male));
        picker_->selectRow(vm->currentlySelectedGender && found != list.end() ? found - list.begin() : 0, 0, false);
    }
    sheet_->saveButton()->setEnabled(vm->isSaveEnabled());
}

std::optional<ChangeBirthYearVM> ChangeBirthYearVM::make(const AppState* state, const ChangeBirthYearLS& local) {
    if (!state) return std::nullopt;
    return ChangeBirthYearVM{state->userData.onboarding.birthYear, local.currentlySelectedYear};
}

// Drops the options without a value, so a row number indexes real years directly: options of none,
// 1990, 1991 would give 1990 at row 0. The list is built on the first call and kept from then on.
const std::vector<std::int64_t>& ChangeBirthYearVM::years() {
    static const std::vector<std::int64_t> list = [] {
        std::vector<std::int64_t> years;
        for (const auto& year : OnboardingCells::OnboardingBirthYearPickerCellVM::birthYearOptions())
            if (year) years.push_back(*year);
        return years;
    }();
    return list;
}

void ChangeBirthYearView::setup() {
    setupPicker(Localizable::Profile::AboutYou::changeBirthYear());
}

// Uses the same list as drawing and selection, so row count and contents cannot drift apart.
long ChangeBirthYearView::numberOfRowsInComponent(UIKit::UIPickerView&, long) {
    return static_cast<long>(ChangeBirthYearVM::years().size());
}

std::shared_ptr<UIKit::UIView> ChangeBirthYearView::viewForRow(UIKit::UIPickerView&, long row, long,
                                                              std::shared_ptr<UIKit::UIView>) {
    const auto& years = ChangeBirthYearVM::years();
    // The bounds test comes first, so a row outside the list gets the "not set" text and no
    // element is read.
    const std::string text = row >= 0 && row < static_cast<long>(years.size())
                                 ? std::to_string(years[static_cast<std::size_t>(row)])
                                 : Localizable::AgePicker::notSet();
    return rowLabel(OnboardingCells::birthYearRowStyle(), text);
}

void ChangeBirthYearView::didSelectRow(UIKit::UIPickerView&, long row, long) {
    const auto& years = ChangeBirthYearVM::years();
    // The closure is tested together with the range, as calling an empty one would throw.
    if (row < 0 || row >= static_cast<long>(years.size()) || !didChangePickerSelection) return;
    didChangePickerSelection(years[static_cast<std::size_t>(row)]);
}

void ChangeBirthYearView::update(const std::optional<ChangeBirthYearVM>& oldModel) {
    const auto& vm = model();
    if (!vm) return;
    // Compares the stored year, not the selected one, so scrolling the wheel does not reload it.
    if (!oldModel || oldModel->birthYear != vm->birthYear) {
        picker_->reloadAllComponents();
        const auto& years = ChangeBirthYearVM::years();
        // A missing selection and a year outside the list both end up as end(), which means row 0.
        // With 1990, 1991, 1992 in the list, a selection of 1992 gives row 2.
        auto found = vm->currentlySelectedYear ? std::find(years.begin(), years.end(), *vm->currentlySelectedYear)
                                               : years.end();
        picker_->selectRow(found != years.end() ? found - years.begin() : 0, 0, false);
    }
    sheet_->saveButton()->setEnabled(vm->isSaveEnabled());
}

// --- Controllers ------------------------------------------------------------------------------------------

template <class V, class LS>
EditSheetVC<V, LS>::EditSheetVC(std::shared_ptr<Vornic::AnyStore> store, LS localState, std::string routeId,
                                bool connected)
    : Sardel::ViewControllerWithLocalState<AppState, V, LS>(std::move(store), std::move(localState), connected),
      routeId_(std::move(routeId)) {
    Prestal::setEnabled(*this, true);
    // Keeps the presenting screen visible beneath, which the translucent background needs.
    this->modalPresentationStyle = UIKit::UIModalPresentationStyle::overFullScreen;
}

// The route id arrives as a string, so it is first turned back into a Screen; one that matches
// none yields an empty table.
template <class V, class LS>
Sardel::RouteTable EditSheetVC<V, LS>::routeTable() {
    const auto screen = screenFromString(routeId_);
    return screen ? RouteTableHook::tableFor(*screen, *this, this->anyStore()) : Sardel::RouteTable();
}

// Hides the sheet and then dispatches the given action, in that order. A null action means closing
// without a change, as on cancel. Later calls return at once, so a double tap on save, or save
// followed by cancel, acts only the first time.
template <class V, class LS>
void EditSheetVC<V, LS>::close(Vornic::DispatchablePtr action) {
    if (closing_) return;
    // Set before the first dispatch, so a call made while it is running is turned away as well.
    closing_ = true;
    (void)this->anyStore()->dispatch(std::make_shared<const Sardel::Hide>(routeId_, true));
    if (action) (void)this->anyStore()->dispatch(std::move(action));
}

// As with the pickers, the controller template is defined in this file and has to be instantiated
// here for each sheet.
template class EditSheetVC<ChangeNameView, ChangeNameLS>;
template class EditSheetVC<ChangeGenderView, ChangeGenderLS>;
template class EditSheetVC<ChangeBirthYearView, ChangeBirthYearLS>;

ChangeNameVC::ChangeNameVC(std::shared_ptr<Vornic::AnyStore> store, ChangeNameLS localState, bool connected)
    : EditSheetVC(std::move(store), std::move(localState), routeID, connected) {
    // Runs after the base constructor and so replaces the overFullScreen it has set.
    modalPresentationStyle = UIKit::UIModalPresentationStyle::overCurrentContext;
}

void ChangeNameVC::viewDidAppear(bool animated) {
    EditSheetVC::viewDidAppear(animated);
    // Asks for focus again once the sheet is on screen, since a field can become first responder
    // only inside a window; the request in the view's update may come before that.
    modellableView()->textField()->becomeFirstResponder();
}

void ChangeNameVC::setupInteraction() {
    auto view = modellableView();
    std::weak_ptr<ChangeNameVC> weak = std::static_pointer_cast<ChangeNameVC>(shared_from_this());
    // Looks at the draft alone, as nameToSave does not read the stored name.
    view->sheet().didTapSaveButton = [weak] {
        auto self = weak.lock();
        if (!self) return;
        // The name is stored trimmed and capped; a blank one is refused.
        const auto vm = ChangeNameVM{std::nullopt, self->localState().currentText};
        // A refused draft never reaches close, so the sheet stays open for correction.
        if (auto name = vm.nameToSave()) self->close(std::make_shared<const ProfileLogic::ChangeUserName>(*name));
    };
    view->sheet().didTapCancelButton = [weak] {
        // The draft is dropped with the controller; no change is dispatched.
        if (auto self = weak.lock()) self->close(nullptr);
    };
    // Each edit goes to local state, and the model made from it decides whether save is enabled.
    view->textFieldDidChange = [weak](std::optional<std::string> text) {
        if (auto self = weak.lock()) self->updateLocalState([&](ChangeNameLS& state) { state.currentText = text; });
    };
}

ChangeGenderVC::ChangeGenderVC(std::shared_ptr<Vornic::AnyStore> store, ChangeGenderLS localState, bool connected)
    : EditSheetVC(std::move(store), std::move(localState), routeID, connected) {}

void ChangeGenderVC::setupInteraction() {
    auto view = modellableView();
    std::weak_ptr<ChangeGenderVC> weak = std::static_pointer_cast<ChangeGenderVC>(shared_from_this());
    view->sheet().didTapSaveButton = [weak] {
        auto self = weak.lock();
        if (!self) return;
        // Without a selection save does nothing and the sheet stays open. The wheel showing row 0
        // is not a selection by itself; local state has to hold one.
        if (auto gender = self->localState().currentlySelectedGender)
            self->close(std::make_shared<const OnboardingLogic::SetGender>(*gender));
    };
    view->sheet().didTapCancelButton = [weak] {
        if (auto self = weak.lock()) self->close(nullptr);
    };
    view->didChangePickerSelection = [weak](std::optional<Gender> gender) {
        auto self = weak.lock();
        // An empty value is dropped, so the picker can replace a selection but not clear it.
        if (!self || !gender) return;
        self->updateLocalState([&](ChangeGenderLS& state) { state.currentlySelectedGender = gender; });
    };
}

ChangeBirthYearVC::ChangeBirthYearVC(std::shared_ptr<Vornic::AnyStore> store, ChangeBirthYearLS localState,
                                     bool connected)
    : EditSheetVC(std::move(store), std::move(localState), routeID, connected) {}

void ChangeBirthYearVC::setupInteraction() {
    auto view = modellableView();
    std::weak_ptr<ChangeBirthYearVC> weak = std::static_pointer_cast<ChangeBirthYearVC>(shared_from_this());
    view->sheet().didTapSaveButton = [weak] {
        auto self = weak.lock();
        if (!self) return;
        // Reads the year from local state and not from the picker, so with none recorded there is
        // nothing to save and the sheet remains.
        if (auto year = self->localState().currentlySelectedYear)
            self->close(std::make_shared<const OnboardingLogic::SetBirthYear>(*year));
    };
    view->sheet().didTapCancelButton = [weak] {
        if (auto self = weak.lock()) self->close(nullptr);
    };
    // Feeds the same loop as the gender sheet: the year goes into local state, and update then
    // receives a model carrying it.
    view->didChangePickerSelection = [weak](std::optional<std::int64_t> year) {
        auto self = weak.lock();
        if (!self || !year) return;
        self->updateLocalState([&](ChangeBirthYearLS& state) { state.currentlySelectedYear = year; });
    };
}
