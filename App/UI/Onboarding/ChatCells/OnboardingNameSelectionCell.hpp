#pragma once

#include "App/UI/Shared/ChatCells/OnboardingChatCell.hpp"
#include "Platform/UIKit/Controls/UITextField.hpp"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace OnboardingCells {

struct OnboardingNameSelectionCellVM {
    std::string nameInput;
    friend bool operator==(const OnboardingNameSelectionCellVM&, const OnboardingNameSelectionCellVM&) = default;
};

// The user's name typed into a right-aligned field inside an answer box. At
// most maximumNameLength perceived characters are taken; every candidate is
// reported (also a longer one, which shows the error line).
class OnboardingNameSelectionCell : public OnboardingChatCell,
                                    public SardelElements::ConfigurableCell<OnboardingNameSelectionCellVM>,
                                    public UIKit::UITextFieldDelegate {
public:
    static constexpr std::size_t maximumNameLength = 30;
    static constexpr CGFloat maximumBubbleWidth = 356, textInset = 19, containerRight = 19, containerTop = 10,
                             textTop = 6, textBottom = 18, fieldBottom = 20, errorHeight = 15, errorTop = 7,
                             errorRight = 29;

    explicit OnboardingNameSelectionCell(UIKit::CGRect frame = UIKit::CGRect());

    // Called with the trimmed name when it is confirmed.
    std::function<void(const std::string&)> userDidSetName;
    // Called with every candidate text while typing.
    std::function<void(const std::string&)> userInputCharacter;

    // Confirms the typed name without its surrounding white space; a blank
    // one is not confirmed and the keyboard stays.
    void confirmName();

    void setup() override;
    void style() override;
    void update(const std::optional<OnboardingNameSelectionCellVM>& oldModel) override;
    void layoutSubviews() override;
    void setupTransitionIdentifiers(int index) override;
    void clearTransitionIdentifiers() override;

    bool shouldChangeCharacters(UIKit::UITextField& field, std::size_t location, std::size_t length,
                                const std::string& replacement) override;
    bool textFieldShouldReturn(UIKit::UITextField& field) override;
    void textFieldDidChange();

    const std::shared_ptr<UIKit::UIView>& container() const { return container_; }
    const std::shared_ptr<UIKit::UITextField>& textfield() const { return textfield_; }
    const std::shared_ptr<UIKit::UITextField>& errorField() const { return errorField_; }

private:
    CGFloat maximumWidth() const;
    void layoutContainer();
    void setPlaceholderFor(const std::string& text);

    std::shared_ptr<UIKit::UIView> container_;
    std::shared_ptr<UIKit::UITextField> textfield_;
    std::shared_ptr<UIKit::UITextField> errorField_;
};

// The name without white space (no-break spaces included) and line ends
// around it.
std::string trimmedName(const std::string& text);
// Spaces shown as no-break spaces, so a right-aligned field keeps them.
std::string withNoBreakSpaces(const std::string& text);

} // namespace OnboardingCells
