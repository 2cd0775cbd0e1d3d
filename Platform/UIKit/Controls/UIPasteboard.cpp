/*
 * Holds one optional text and a change counter behind a mutex, reached through a single shared
 * board.
 */
#include "Platform/UIKit/Controls/UIPasteboard.hpp"

namespace UIKit {

UIPasteboard& UIPasteboard::general() {
    // Never deleted, so it stays usable while other static objects are destroyed at exit.
    static auto* board = new UIPasteboard();
    return *board;
}

std::optional<std::string> UIPasteboard::string() const {
    std::lock_guard lock(mutex_);
    return string_;
}

void UIPasteboard::setString(std::optional<std::string> text) {
    std::lock_guard lock(mutex_);
    string_ = std::move(text);
    // Counts calls, not differences: setting the same text again, or clearing it with nullopt,
    // also adds one.
    ++changes_;
}

bool UIPasteboard::hasStrings() const {
    std::lock_guard lock(mutex_);
    // An empty string still counts as text; only nullopt does not.
    return string_.has_value();
}

std::uint64_t UIPasteboard::changeCount() const {
    std::lock_guard lock(mutex_);
    return changes_;
}

} // namespace UIKit
