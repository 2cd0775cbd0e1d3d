#pragma once

#include "Mivell/Sources/Common/State/SecretMenuItem.hpp"
#include "Mivell/Sources/Common/State/ValueReflection.hpp"

#include <string>

namespace Mivell {

// A read-only browser of the app state as secret-menu rows: records open as
// sub-menus (their fields sorted by name), collections list their elements,
// every other value is a text row with the value as subtitle.

// The first screen: the app state's fields. A state that is not a record
// stops the program with "The app state must be a struct".
Models::SecretMenu::ItemList stateBrowserItems(const ReflectedValue& appState);
Models::SecretMenu::ItemList stateBrowserItems(const AnyStateWithMivell& appState);
// The row of any value under a label.
Models::SecretMenu::Item stateBrowserItem(const std::string& label, const ReflectedValue& value);
// The rows of a record's or object's fields, sorted by title (byte order).
Models::SecretMenu::ItemList stateBrowserItemsOf(const ReflectedValue& value);

// The date as an internet date and time in UTC ("2024-03-01T12:30:00Z").
std::string iso8601(const Foundation::Date& date);

} // namespace Mivell
