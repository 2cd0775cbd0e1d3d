/*
 * Forwards each request and completion to a URL session, which the returned closure keeps alive
 * through shared ownership.
 */
#include "Tavlo/Sources/Core/DependencyWrappers/TavloURLSession.hpp"

namespace Tavlo {

TavloURLSession TavloURLSession::live(std::shared_ptr<Foundation::URLSession> session) {
    return {[session](Foundation::URLRequest request, Foundation::DataTaskCompletion completion) {
        return session->dataTask(std::move(request), std::move(completion));
    }};
}

} // namespace Tavlo
