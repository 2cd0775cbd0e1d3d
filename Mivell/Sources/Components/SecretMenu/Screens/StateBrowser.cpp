/*
 * Turns a reflected value into secret-menu rows, choosing the form of a row by the value's kind.
 * stateBrowserItem and rowsOf call each other: a record's fields become rows, and a record among
 * them becomes a menu row whose closure calls rowsOf in turn. The rows of a sub-menu are built
 * when its closure runs, so one opening goes only one level deeper. These closures capture
 * elements, keys and fields by value and don't depend on the ReflectedValue passed in.
 */
#include "Mivell/Sources/Components/SecretMenu/Screens/StateBrowser.hpp"

#include "Mivell/Sources/Common/Utilities/Logger.hpp"

#include <algorithm>
#include <cmath>
#include <ctime>

namespace Mivell {

using Models::SecretMenu::Item;
using Models::SecretMenu::ItemAppearance;
using Models::SecretMenu::ItemList;
using Kind = ReflectedValue::Kind;

namespace {

Item textRow(const std::string& label, std::string subtitle) {
    return Item::text(ItemAppearance::titled(label, std::move(subtitle)));
}

Item menuRow(const std::string& label, std::function<ItemList()> children) {
    return Item::menu(ItemAppearance::titled(label), std::move(children));
}

} // namespace

std::string iso8601(const Foundation::Date& date) {
    // Rounds down rather than towards zero, so times before 1970 stay right: -0.5 becomes -1 and
    // gives 1969-12-31T23:59:59Z, where a plain cast would give 1970-01-01T00:00:00Z.
    const auto seconds = static_cast<std::time_t>(std::floor(date.timeIntervalSince1970()));
    std::tm parts{};
    if (gmtime_r(&seconds, &parts) == nullptr) return "invalid date";
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

namespace {

ItemList rowsOf(const ReflectedChildren& children) {
    ItemList rows;
    for (const auto& [name, child] : children) rows.push_back(stateBrowserItem(name.value_or("NO_LABEL"), child));
    // Compares the titles as shown, not the field names: a "@LateInit ..." row comes before titles
    // that start with a letter, because '@' is below 'A' in byte order. Rows with equal titles,
    // such as several "NO_LABEL" ones, keep the order of reflection.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const Item& a, const Item& b) { return a.ui().titleProvider() < b.ui().titleProvider(); });
    return rows;
}

} // namespace

ItemList stateBrowserItemsOf(const ReflectedValue& value) { return rowsOf(value.children ? value.children() : ReflectedChildren()); }

ItemList stateBrowserItems(const ReflectedValue& appState) {
    // An object is refused here too, although stateBrowserItem treats records and objects alike.
    if (appState.kind != Kind::record) Logger::fatal("The app state must be a struct", Logger::MivellCategory::secretMenu);
    return stateBrowserItemsOf(appState);
}

ItemList stateBrowserItems(const AnyStateWithMivell& appState) { return stateBrowserItems(appState.reflected()); }

Item stateBrowserItem(const std::string& label, const ReflectedValue& value) {
    switch (value.kind) {
    // The value builds its own row, so its presentation must be set for this kind.
    case Kind::presented: return value.presentation->secretMenuItem(label);
    case Kind::text:
    case Kind::url:
    case Kind::scalar: return textRow(label, value.text);
    case Kind::date:
        return Item::text(ItemAppearance{[] { return std::optional<Models::SecretMenu::Emoji>(); }, [label] { return label; },
                                         [date = value.date] { return std::optional<std::string>(iso8601(date)); }});
    case Kind::array:
        if (value.elements.empty()) return textRow(label, "[]");
        return menuRow(label, [label, elements = value.elements] {
            ItemList rows;
            for (std::size_t i = 0; i < elements.size(); ++i)
                rows.push_back(stateBrowserItem(label + "[" + std::to_string(i) + "]", elements[i]));
            return rows;
        });
    case Kind::dictionary:
        if (value.elements.empty()) return textRow(label, "[:]");
        // Keys and elements are paired by index, so there must be a key for each element. An entry
        // "beta" of "flags" is titled "flags[beta]".
        return menuRow(label, [label, keys = value.keys, elements = value.elements] {
            ItemList rows;
            for (std::size_t i = 0; i < elements.size(); ++i)
                rows.push_back(stateBrowserItem(label + "[" + keys[i] + "]", elements[i]));
            return rows;
        });
    case Kind::set:
        if (value.elements.empty()) return textRow(label, "Set([])");
        return menuRow(label, [label, elements = value.elements] {
            ItemList rows;
            for (const auto& element : elements) rows.push_back(stateBrowserItem(label + "[]", element));
            return rows;
        });
    case Kind::optional: {
        const std::string wrapped = label + "?";
        if (value.elements.empty()) return textRow(wrapped, "nil");
        return stateBrowserItem(wrapped, value.elements.front());
    }
    case Kind::lateInit: {
        // Drops the label's first character, so "_token" becomes "@LateInit token". The empty
        // check is needed because substr(1) throws on an empty string.
        const std::string shown = "@LateInit " + (label.empty() ? label : label.substr(1));
        if (value.elements.empty()) return textRow(shown, "NOT_SET");
        return stateBrowserItem(shown, value.elements.front());
    }
    case Kind::record:
    case Kind::object: {
        // Reflected now; each opening lists the fields of this reflection.
        auto children = value.children ? value.children() : ReflectedChildren();
        // A value whose single field is "rawValue" is shown as that field under the outer label,
        // which spares staff a sub-menu with one row.
        if (children.size() == 1 && children.front().first == std::optional<std::string>("rawValue"))
            return stateBrowserItem(label, children.front().second);
        return menuRow(label, [children = std::move(children)] { return rowsOf(children); });
    }
    }
    return textRow(label, value.text);
}

} // namespace Mivell
