#pragma once

#include "Platform/Foundation/Values/Date.hpp"

#include <filesystem>
#include <functional>
#include <vector>

namespace StoreKit {

// The store's native review prompt. There is no store here: a request is
// logged and recorded, and counts as shown only as often as the platform
// allows, three times in 365 days; the dates of the prompts shown are kept in
// Library/StoreKit/ReviewPrompts.json of the sandbox so that the limit holds
// across launches.
class SKStoreReviewController {
public:
    static constexpr int maximumPromptsPerYear = 3;

    struct Request {
        Foundation::Date date;
        bool shown = false;
        friend bool operator==(const Request&, const Request&) = default;
    };

    static void requestReview();

    // The requests of this process, oldest first.
    static std::vector<Request> requests();
    // The clock of the limit (the system's real time unless set; none resets).
    static void setClock(std::function<Foundation::Date()> now);
    static std::filesystem::path promptsPath();
};

} // namespace StoreKit
