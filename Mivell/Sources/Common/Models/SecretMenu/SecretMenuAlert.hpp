#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace Mivell {

// An alert that a staff tool shows: title, message, its buttons, its text
// fields and the button that only closes it. A button's handler receives the
// texts of the fields as the user left them.
struct SecretMenuAlert {
    enum class Style { defaultStyle, cancel, destructive };
    struct Action {
        std::string title;
        Style style = Style::defaultStyle;
        bool isEnabled = true;
        std::function<void(const std::vector<std::string>& fieldTexts)> handler;
    };
    struct TextField {
        std::string text;
        std::string placeholder;
    };

    std::string title;
    std::string message;
    std::vector<Action> actions;
    std::vector<TextField> textFields;
    std::optional<Action> dismissAction;

    // Title and message with one closing button of cancel style.
    static SecretMenuAlert info(std::string title, std::string message, std::string closeTitle = "OK");
};

} // namespace Mivell
