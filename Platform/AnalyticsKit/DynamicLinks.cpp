/*
 * Answers each link lookup with "not found" and a line in the log. A universal link gets true at
 * once and the error later through its completion; a custom-scheme link gets its empty answer
 * directly.
 */
#include "Platform/AnalyticsKit/DynamicLinks.hpp"

#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Runtime/Log.hpp"

namespace AnalyticsKit {

DynamicLinks& DynamicLinks::dynamicLinks() {
    static DynamicLinks links;
    return links;
}

bool DynamicLinks::handleUniversalLink(
    const Foundation::URL& url,
    std::function<void(std::optional<DynamicLink>, std::optional<Foundation::Error>)> completion) {
    Runtime::Log::write(Runtime::Log::Level::info, "AnalyticsKit", "links",
                        "Universal link " + url.absoluteString() + ": not found");
    Foundation::Error error(errorDomain, notFound, "The link " + url.absoluteString() + " was not found.");
    // The closure owns its completion and error because it can run after this call has returned.
    // Without a completion nothing is queued, and the result is still true.
    if (completion)
        Dispatch::DispatchQueue::main().async([completion = std::move(completion), error] { completion(std::nullopt, error); });
    return true;
}

std::optional<DynamicLink> DynamicLinks::dynamicLinkFromCustomSchemeURL(const Foundation::URL& url) {
    Runtime::Log::write(Runtime::Log::Level::info, "AnalyticsKit", "links",
                        "Custom-scheme link " + url.absoluteString() + ": not found");
    return std::nullopt;
}

} // namespace AnalyticsKit
