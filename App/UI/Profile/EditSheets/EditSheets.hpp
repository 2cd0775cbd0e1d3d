#pragma once

#include "App/Logic/Shell/Screen.hpp"
#include "App/State/AppState.hpp"
#include "Platform/Sardel/Navigation.hpp"
#include "Platform/Sardel/ViewController.hpp"
#include "Platform/SardelElements/TextButton.hpp"
#include "Platform/UIKit/Views/UILabel.hpp"
#include "Platform/UIKit/Controls/UIPickerView.hpp"
#include "Platform/UIKit/Controls/UITextField.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The three sheets that edit the name, the gender and the birth year: a white
// card over a dimmed backdrop with a title, one input, Save and Cancel.

using Gender = Models::OnboardingData::Gender;

// What every sheet view has: the backdrop, the card, its title and the two
// buttons with their hairlines.
class EditSheetView : public UIKit::UIView {
public:
    std::function<void()> didTapSaveButton;
    std::function<void()> didTapCancelButton;

    const std::shared_ptr<UIKit::UIView>& background() const { return background_; }
    const std::shared_ptr<UIKit::UIView>& contentContainer() const { return contentContainer_; }
    const std::shared_ptr<UIKit::UILabel>& title() const { return title_; }
    const std::shared_ptr<SardelElements::TextButton>& saveButton() const { return saveButton_; }
    const std::shared_ptr<SardelElements::TextButton>& cancelButton() const { return cancelButton_; }

protected:
    // Adds the common views around `input`, styles them and wires the buttons
    // and the backdrop; `beforeSave` runs before a save or cancel is forwarded.
    void setupSheet(const std::shared_ptr<UIKit::UIView>& input, const std::string& titleText,
                    std::function<void()> beforeForwarding = {});
    // Places the card: `centred` for the pickers, else at 18% of the height.
    // `placeInput` places the input below `top` and answers its bottom.
    void layoutSheet(bool centred, const std::function<UIKit::CGFloat(UIKit::CGFloat width, UIKit::CGFloat top)>& placeInput);

private:
    std::shared_ptr<UIKit::UIView> background_ = std::make_shared<UIKit::UIView>();
    std::shared_ptr<UIKit::UIView> contentContainer_ = std::make_shared<UIKit::UIView>();
    std::shared_ptr<UIKit::UILabel> title_ = std::make_shared<UIKit::UILabel>();
    std::shared_ptr<SardelElements::TextButton> saveButton_ = std::make_shared<SardelElements::TextButton>();
    std::shared_ptr<UIKit::UIView> saveButtonSeparator_ = std::make_shared<UIKit::UIView>();
    std::shared_ptr<SardelElements::TextButton> cancelButton_ = std::make_shared<SardelElements::TextButton>();
    std::shared_ptr<UIKit::UIView> cancelButtonSeparator_ = std::make_shared<UIKit::UIView>();
};

// --- Name ---------------------------------------------------------------------------------

struct ChangeNameLS {
    std::optional<std::string> currentText;
};

struct ChangeNameVM {
    std::optional<std::string> name;
    std::optional<std::string> currentText;
    static std::optional<ChangeNameVM> make(const AppState* state, const ChangeNameLS& local);
    // The text as it would be stored (trimmed, capped); none when blank.
    std::optional<std::string> nameToSave() const;
    // A real change: a name to save that differs from the stored one.
    bool isSaveEnabled() const;
    friend bool operator==(const ChangeNameVM&, const ChangeNameVM&) = default;
};

class ChangeNameView : public Sardel::ModellableView<ChangeNameVM>, public UIKit::UITextFieldDelegate {
public:
    std::function<void(std::optional<std::string>)> textFieldDidChange;

    EditSheetView& sheet() { return *sheet_; }
    const std::shared_ptr<UIKit::UITextField>& textField() const { return textField_; }

    void setup() override;
    void update(const std::optional<ChangeNameVM>& oldModel) override;
    void layoutSubviews() override;
    bool textFieldShouldReturn(UIKit::UITextField&) override;

private:
    class Sheet;
    std::shared_ptr<EditSheetView> sheet_;
    std::shared_ptr<UIKit::UIView> textFieldBackground_ = std::make_shared<UIKit::UIView>();
    std::shared_ptr<UIKit::UITextField> textField_ = std::make_shared<UIKit::UITextField>();
};

// --- Gender and birth year ------------------------------------------------------------------

struct ChangeGenderLS {
    std::optional<Gender> currentlySelectedGender;
};

struct ChangeGenderVM {
    std::optional<Gender> gender;
    std::optional<Gender> currentlySelectedGender;
    static std::optional<ChangeGenderVM> make(const AppState* state, const ChangeGenderLS& local);
    bool isSaveEnabled() const { return currentlySelectedGender != gender; }
    friend bool operator==(const ChangeGenderVM&, const ChangeGenderVM&) = default;
};

struct ChangeBirthYearLS {
    std::optional<std::int64_t> currentlySelectedYear;
};

struct ChangeBirthYearVM {
    std::optional<std::int64_t> birthYear;
    std::optional<std::int64_t> currentlySelectedYear;
    static std::optional<ChangeBirthYearVM> make(const AppState* state, const ChangeBirthYearLS& local);
    bool isSaveEnabled() const { return currentlySelectedYear && currentlySelectedYear != birthYear; }
    // 1900 up to the current year minus 5.
    static const std::vector<std::int64_t>& years();
    friend bool operator==(const ChangeBirthYearVM&, const ChangeBirthYearVM&) = default;
};

// A sheet with a one-column wheel of `Value`s.
template <class VM, class Value>
class PickerSheetView : public Sardel::ModellableView<VM>,
                        public UIKit::UIPickerViewDataSource,
                        public UIKit::UIPickerViewDelegate {
public:
    std::function<void(std::optional<Value>)> didChangePickerSelection;

    EditSheetView& sheet() { return *sheet_; }
    const std::shared_ptr<UIKit::UIPickerView>& picker() const { return picker_; }

    long numberOfComponents(UIKit::UIPickerView&) override { return 1; }
    std::optional<UIKit::CGFloat> rowHeightForComponent(UIKit::UIPickerView&, long) override { return 28; }
    std::optional<UIKit::CGFloat> widthForComponent(UIKit::UIPickerView&, long) override {
        return sheet_->contentContainer()->bounds().width();
    }
    void layoutSubviews() override;

protected:
    void setupPicker(const std::string& title);
    std::shared_ptr<EditSheetView> sheet_;
    std::shared_ptr<UIKit::UIPickerView> picker_ = std::make_shared<UIKit::UIPickerView>();
};

class ChangeGenderView : public PickerSheetView<ChangeGenderVM, Gender> {
public:
    // The wheel's rows: male, female.
    static const std::vector<Gender>& genders();
    void setup() override;
    void update(const std::optional<ChangeGenderVM>& oldModel) override;
    long numberOfRowsInComponent(UIKit::UIPickerView&, long) override { return 2; }
    std::shared_ptr<UIKit::UIView> viewForRow(UIKit::UIPickerView&, long row, long component,
                                             std::shared_ptr<UIKit::UIView> reusing) override;
    void didSelectRow(UIKit::UIPickerView&, long row, long component) override;
};

class ChangeBirthYearView : public PickerSheetView<ChangeBirthYearVM, std::int64_t> {
public:
    void setup() override;
    void update(const std::optional<ChangeBirthYearVM>& oldModel) override;
    long numberOfRowsInComponent(UIKit::UIPickerView&, long) override;
    std::shared_ptr<UIKit::UIView> viewForRow(UIKit::UIPickerView&, long row, long component,
                                             std::shared_ptr<UIKit::UIView> reusing) override;
    void didSelectRow(UIKit::UIPickerView&, long row, long component) override;
};

// --- Controllers ---------------------------------------------------------------------------------

// A sheet controller: fades in and out, hides its route on save and cancel,
// and ignores taps once one of them went out.
template <class V, class LS>
class EditSheetVC : public Sardel::ViewControllerWithLocalState<AppState, V, LS>,
                    public Sardel::RoutableWithConfiguration {
public:
    EditSheetVC(std::shared_ptr<Vornic::AnyStore> store, LS localState, std::string routeId, bool connected);
    std::string routeId() const override { return routeId_; }
    Sardel::RouteTable routeTable() override;

protected:
    // Hides the sheet and then dispatches `action` (none: only hides).
    void close(Vornic::DispatchablePtr action);

private:
    std::string routeId_;
    bool closing_ = false;
};

class ChangeNameVC : public EditSheetVC<ChangeNameView, ChangeNameLS> {
public:
    static constexpr const char* routeID = screenName(Screen::changeName);
    ChangeNameVC(std::shared_ptr<Vornic::AnyStore> store, ChangeNameLS localState, bool connected = true);
    void viewDidAppear(bool animated) override;

protected:
    void setupInteraction() override;
};

class ChangeGenderVC : public EditSheetVC<ChangeGenderView, ChangeGenderLS> {
public:
    static constexpr const char* routeID = screenName(Screen::changeGender);
    ChangeGenderVC(std::shared_ptr<Vornic::AnyStore> store, ChangeGenderLS localState, bool connected = true);

protected:
    void setupInteraction() override;
};

class ChangeBirthYearVC : public EditSheetVC<ChangeBirthYearView, ChangeBirthYearLS> {
public:
    static constexpr const char* routeID = screenName(Screen::changeBirthYear);
    ChangeBirthYearVC(std::shared_ptr<Vornic::AnyStore> store, ChangeBirthYearLS localState, bool connected = true);

protected:
    void setupInteraction() override;
};
