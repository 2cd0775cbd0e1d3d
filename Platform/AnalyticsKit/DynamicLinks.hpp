#pragma once

#include "Platform/Foundation/Values/Error.hpp"
#include "Platform/Foundation/Values/URL.hpp"

#include <functional>
#include <optional>

namespace AnalyticsKit {

// A link that the kit resolved: where it leads and how surely it matched.
struct DynamicLink {
    enum class MatchType { none, weak, default_, unique };
    std::optional<Foundation::URL> url;
    MatchType matchType = MatchType::none;
};

// Resolution of the kit's links. There is no link service here: no URL is one
// of the kit's links, so every lookup answers "not found".
class DynamicLinks {
public:
    static constexpr const char* errorDomain = "AnalyticsKit.DynamicLinks";
    enum ErrorCode : long { notFound = 1 };

    static DynamicLinks& dynamicLinks();

    // Looks the universal link up; the completion runs on the main queue with
    // the link, or with notFound. Returns true: the lookup was started.
    bool handleUniversalLink(const Foundation::URL& url,
                             std::function<void(std::optional<DynamicLink>, std::optional<Foundation::Error>)> completion);
    // The link behind a URL of the app's own scheme; none.
    std::optional<DynamicLink> dynamicLinkFromCustomSchemeURL(const Foundation::URL& url);

private:
    DynamicLinks() = default;
};

} // namespace AnalyticsKit
