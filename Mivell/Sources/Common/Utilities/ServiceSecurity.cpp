/*
 * Checks the URLs of a service one by one and stops at the first that is not "https"; a URL
 * without a scheme fails as well.
 */
#include "Mivell/Sources/Common/Utilities/ServiceSecurity.hpp"

namespace Mivell {
namespace {

bool usesHTTPS(const Foundation::URL& url) {
    const auto scheme = url.scheme();
    return scheme && *scheme == "https";
}

} // namespace

bool isSecure(const Netrove::Service& service) {
    if (!usesHTTPS(service.primaryURL())) return false;
    for (const auto& url : service.secondaryURLs())
        if (!usesHTTPS(url)) return false;
    return true;
}

} // namespace Mivell
