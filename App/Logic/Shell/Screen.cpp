#include "App/Logic/Shell/Screen.hpp"

std::optional<Screen> screenFromString(std::string_view text) {
    for (Screen each : allScreens())
        if (toString(each) == text) return each;
    return std::nullopt;
}

const std::vector<Screen>& allScreens() {
    static const std::vector<Screen> all = [] {
        // The cases run from 0 in declaration order; legalUpdate is the last.
        std::vector<Screen> list;
        for (int raw = 0; raw <= static_cast<int>(Screen::legalUpdate); ++raw) list.push_back(static_cast<Screen>(raw));
        return list;
    }();
    return all;
}
