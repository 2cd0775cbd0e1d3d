#pragma once

#include "Netrove/Sources/Core/RedundantRequest.hpp"
#include "Netrove/Sources/Core/RequestExecutor.hpp"
#include "Platform/Foundation/Values/Date.hpp"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <unordered_map>

namespace Netrove {

// The one entry point through which described requests are sent. A request to
// a service with alternative base URLs fails over between them and the base
// URL that last worked is remembered per service.
class Netrove : public std::enable_shared_from_this<Netrove> {
public:
    struct Dependencies {
        std::shared_ptr<RequestExecutor> requestExecutor;
        std::function<Foundation::Date()> now;
    };

    // The error with which every request fails: the underlying error, the
    // status code when an answer came, and its body when it had one. Carried
    // as the typed value of a Foundation::Error (domain "Netrove.Netrove.Error").
    struct Error {
        Foundation::Error error;
        std::optional<int> responseCode;
        std::optional<Foundation::Data> rawData;
    };
    static constexpr std::string_view errorDomain = "Netrove.Netrove.Error";
    static Foundation::Error makeError(Error error);
    static const Error* asError(const Foundation::Error& error);

    // Unstarted; a request before start(with:) stops the program.
    static std::shared_ptr<Netrove> make();

    void start(Dependencies dependencies);
    std::optional<Dependencies> dependencies() const;
    void setDependencies(std::optional<Dependencies> dependencies);

    // From a service's primary URL to the base URL that last succeeded for it.
    std::unordered_map<Foundation::URL, Foundation::URL> redundantRequestCurrentURLs() const;
    void setRedundantRequestCurrentURLs(std::unordered_map<Foundation::URL, Foundation::URL> urls);

    // Sends `request`; the promise settles on `queue`. Without secondary URLs
    // the executor's promise is returned as it is. Otherwise the remembered
    // base URL (while it is still one of the service's) or the primary URL is
    // tried first, then the others one by one, as long as an attempt fails in
    // a way another server may not: no connection, a timeout, a 5xx or 429
    // answer, or a base URL refused before sending. Any other failure, a 4xx
    // answer above all, ends the request with that error.
    template <class Request>
    Promises::Promise<typename Request::Result> request(const Request& request, Dispatch::DispatchQueue queue) {
        const Service service = request.service();
        if (service.secondaryURLs().empty()) return requiredDependencies().requestExecutor->execute(request, std::move(queue));
        RequestFactory factory = [request](const Foundation::URL& baseURL) {
            return erase(RedundantRequest<Request>(request, baseURL));
        };
        return typedPromise<typename Request::Result>(redundantRequest(service, std::move(factory), std::move(queue)));
    }

    // Whether a failed attempt may be tried again on another base URL.
    static bool shouldFailOver(const Foundation::Error& error);

private:
    Netrove() = default;
    using RequestFactory = std::function<ErasedRequest(const Foundation::URL&)>;

    Dependencies requiredDependencies() const;
    Promises::Promise<std::any> redundantRequest(const Service& service, RequestFactory factory, Dispatch::DispatchQueue queue);
    // One attempt at `baseURL`, followed by the next of `availableURLs` while
    // failures allow it; the result is passed on as it came, never copied.
    Promises::Promise<std::any> executeRedundantRequest(Service service, Foundation::URL baseURL, RequestFactory factory,
                                                        std::vector<Foundation::URL> availableURLs,
                                                        Dispatch::DispatchQueue queue);

    mutable std::mutex mutex_;
    std::optional<Dependencies> dependencies_;
    std::unordered_map<Foundation::URL, Foundation::URL> redundantRequestCurrentURLs_;
};

} // namespace Netrove
