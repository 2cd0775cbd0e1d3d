/*
 * Sends a request to a service with alternative base URLs, one attempt after another.
 * redundantRequest picks the first URL on the default promise queue; executeRedundantRequest makes
 * one attempt and, from its recover step, calls itself with the URLs that are left. One mutex
 * guards the dependencies and the remembered URLs, and it is released before a request is sent.
 */
#include "Netrove/Sources/Core/Netrove.hpp"

#include "Netrove/Sources/Core/SessionRequestExecutor.hpp"
#include "Platform/HTTPClient/ClientError.hpp"
#include "Platform/Runtime/FatalError.hpp"

#include <algorithm>
#include <unordered_set>

namespace Netrove {

Foundation::Error Netrove::makeError(Error error) {
    const long code = error.responseCode.value_or(0);
    // Read before `error` is moved below: arguments are evaluated in no fixed order, so reading it
    // inside the call could find it already moved from.
    std::string description = error.error.localizedDescription();
    return Foundation::Error::typed(std::move(error), std::string(errorDomain), code, std::move(description));
}

const Netrove::Error* Netrove::asError(const Foundation::Error& error) { return error.as<Error>(); }

std::shared_ptr<Netrove> Netrove::make() { return std::shared_ptr<Netrove>(new Netrove()); }

void Netrove::start(Dependencies dependencies) {
    std::lock_guard lock(mutex_);
    dependencies_ = std::move(dependencies);
}

std::optional<Netrove::Dependencies> Netrove::dependencies() const {
    std::lock_guard lock(mutex_);
    return dependencies_;
}

void Netrove::setDependencies(std::optional<Dependencies> dependencies) {
    std::lock_guard lock(mutex_);
    dependencies_ = std::move(dependencies);
}

std::unordered_map<Foundation::URL, Foundation::URL> Netrove::redundantRequestCurrentURLs() const {
    std::lock_guard lock(mutex_);
    return redundantRequestCurrentURLs_;
}

void Netrove::setRedundantRequestCurrentURLs(std::unordered_map<Foundation::URL, Foundation::URL> urls) {
    std::lock_guard lock(mutex_);
    redundantRequestCurrentURLs_ = std::move(urls);
}

Netrove::Dependencies Netrove::requiredDependencies() const {
    // Works on a copy taken under the lock. Do not call this with `mutex_` held, as dependencies()
    // locks it and std::mutex is not recursive.
    auto current = dependencies();
    if (!current) Runtime::fatalError("Invoke start(with:) before using the dependencies ");
    return *current;
}

bool Netrove::shouldFailOver(const Foundation::Error& failure) {
    const Error* error = asError(failure);
    if (!error) return false;
    // A recorded status decides alone: 503 and 429 move on, 404 does not. Neither does a 200 whose
    // body could not be decoded, since its code is recorded too.
    if (error->responseCode) return *error->responseCode >= 500 || *error->responseCode == 429;
    if (error->error.as<SessionRequestExecutor::Error>()) return true; // refused before anything was sent
    const auto* client = HTTPClient::asClientError(error->error);
    if (!client) return false;
    const auto category = client->category();
    return category == HTTPClient::ClientError::Category::transport || category == HTTPClient::ClientError::Category::timeout;
}

Promises::Promise<std::any> Netrove::redundantRequest(const Service& service, RequestFactory factory,
                                                     Dispatch::DispatchQueue queue) {
    Promises::Promise<std::any> outer;
    auto self = shared_from_this();
    // `service` is captured by copy, because the caller's reference may be gone when the job runs.
    Promises::defaultQueue().async([self, service, factory = std::move(factory), queue, outer] {
        const Foundation::URL& key = service.primaryURL();
        std::unordered_set<Foundation::URL> available = service.secondaryURLs();
        // The set keeps one copy of a URL, so a primary URL also listed as secondary is not tried
        // twice.
        available.insert(key);
        Foundation::URL first = key;
        {
            std::lock_guard lock(self->mutex_);
            // A remembered URL counts only while it is still one of the service's.
            auto remembered = self->redundantRequestCurrentURLs_.find(key);
            if (remembered != self->redundantRequestCurrentURLs_.end() && available.count(remembered->second))
                first = remembered->second;
        }
        // The rest follows in the set's own order, which is unspecified. With a primary and two
        // secondaries, one of them remembered, that one goes first and the other two follow in
        // either order.
        available.erase(first);
        self->executeRedundantRequest(service, first, factory, std::vector<Foundation::URL>(available.begin(), available.end()),
                                      queue)
            .forward(outer);
    });
    return outer;
}

Promises::Promise<std::any> Netrove::executeRedundantRequest(Service service, Foundation::URL baseURL, RequestFactory factory,
                                                             std::vector<Foundation::URL> availableURLs,
                                                             Dispatch::DispatchQueue queue) {
    // The dependencies are read and the request is built anew for this attempt, so an executor
    // replaced meanwhile is used from the next attempt on.
    auto attempt = requiredDependencies().requestExecutor->executeErased(factory(baseURL), queue);
    std::weak_ptr<Netrove> weak = weak_from_this();
    // Remembering comes before recover, so a failed attempt leaves the map as it was.
    return attempt
        .then(queue,
              [weak, key = service.primaryURL(), baseURL](const std::any&) {
                  if (auto self = weak.lock()) {
                      std::lock_guard lock(self->mutex_);
                      self->redundantRequestCurrentURLs_.insert_or_assign(key, baseURL);
                  }
              })
        .recover(queue, [self = shared_from_this(), service, factory, availableURLs,
                         queue](const Foundation::Error& error) mutable -> Promises::Promise<std::any> {
            // The caller gets the error of the last attempt made, not of the first.
            if (availableURLs.empty() || !shouldFailOver(error)) return Promises::Promise<std::any>::rejected(error);
            Foundation::URL next = availableURLs.front();
            // The list loses one URL per round, which bounds the recursion: three distinct URLs
            // give at most three attempts.
            availableURLs.erase(availableURLs.begin());
            return self->executeRedundantRequest(service, next, factory, std::move(availableURLs), queue);
        });
}

} // namespace Netrove
