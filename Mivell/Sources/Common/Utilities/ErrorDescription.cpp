/*
 * Picks the text that describes an error, preferring its own description over a built one.
 * `mivellDescription` tries the localized text, then the URL-loading code, then the debug form.
 */
#include "Mivell/Sources/Common/Utilities/ErrorDescription.hpp"

#include "Platform/Foundation/Networking/URLSession.hpp"

namespace Mivell {
namespace {

const Foundation::URLError* urlLoadingError(const Foundation::Error& error) {
    if (error.domain() != Foundation::URLErrorDomain) return nullptr;
    return Foundation::asURLError(error);
}

} // namespace

bool isLocalizedError(const Foundation::Error& error) {
    if (error.localizedDescription().empty()) return false;
    const Foundation::URLError* urlError = urlLoadingError(error);
    if (!urlError) return true;
    // Builds an error with the same code to obtain the platform's stock text; an equal description
    // means this error adds nothing of its own.
    const Foundation::Error generic = Foundation::makeURLError(urlError->code, std::nullopt, {});
    return error.localizedDescription() != generic.localizedDescription();
}

std::string mivellDescription(const Foundation::Error& error) {
    if (isLocalizedError(error)) return error.localizedDescription();
    // Reached when the description is empty or generic, so the code is the useful part.
    if (urlLoadingError(error)) return "URLError: code " + std::to_string(error.code());
    return "Error: " + nsErrorDebugDescription(error);
}

std::string nsErrorDebugDescription(const Foundation::Error& error) {
    std::string text = "Error Domain=" + error.domain() + " Code=" + std::to_string(error.code()) + " \"";
    text += error.localizedDescription().empty() ? std::string("(null)") : error.localizedDescription();
    text += "\"";
    return text;
}

} // namespace Mivell
