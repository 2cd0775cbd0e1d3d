#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

namespace UIKit {

// The pasteboard the app copies text to. Kept in the process (there is no
// system pasteboard to share it with).
class UIPasteboard {
public:
    static UIPasteboard& general();

    std::optional<std::string> string() const;
    void setString(std::optional<std::string> text);
    bool hasStrings() const;
    // Grows on every change.
    std::uint64_t changeCount() const;

private:
    mutable std::mutex mutex_;
    std::optional<std::string> string_;
    std::uint64_t changes_ = 0;
};

} // namespace UIKit
