#pragma once

#include <compare>
#include <cstddef>
#include <functional>
#include <string>

namespace UIKit {

// A place in a sectioned list: a section and an item (a row for tables).
// Ordered by section, then item.
struct IndexPath {
    long section = 0;
    long item = 0;

    static IndexPath forItem(long item, long section) { return {section, item}; }
    static IndexPath forRow(long row, long section) { return {section, row}; }
    long row() const { return item; }
    std::string description() const {
        std::string text = "[";
        text += std::to_string(section);
        text += ", ";
        text += std::to_string(item);
        text += "]";
        return text;
    }

    friend auto operator<=>(const IndexPath&, const IndexPath&) = default;
    friend bool operator==(const IndexPath&, const IndexPath&) = default;
};

} // namespace UIKit

template <> struct std::hash<UIKit::IndexPath> {
    std::size_t operator()(const UIKit::IndexPath& path) const noexcept {
        return std::hash<long>{}(path.section) * 1000003u ^ std::hash<long>{}(path.item);
    }
};
