#pragma once

#include "Mivell/Sources/Components/Augurel/AugurelEnvironment.hpp"
#include "Mivell/Sources/Components/Augurel/AugurelNetroveImpl.hpp"
#include "Platform/Vornic/SideEffectContext.hpp"

#include <any>
#include <functional>
#include <optional>
#include <set>
#include <type_traits>
#include <string>

namespace Mivell {

namespace Models::Augurel {
struct LTVEstimate {
    double value = 0;
    friend bool operator==(const LTVEstimate&, const LTVEstimate&) = default;
};
} // namespace Models::Augurel

// Waits until `predicate` holds for the store's state (checked at once, then
// after every change), or fails with a time-out error (domain
// "Mivell.WaitForState", code 1) after `seconds` measured by `timeouts`.
tl::expected<void, Foundation::Error> waitForState(const MivellSideEffectContext& context,
                                                   std::function<bool(const AnyMivellState&)> predicate, double seconds,
                                                   const BackoffDelayManager::AsyncProvider& timeouts);

// How long the re-engagement waits for the remote configuration.
inline constexpr double reengageReadyTimeout = 120;

namespace Augurel {

// Sends the re-engagement once the remote configuration is ready, and
// applies the answer. A backend failure is the result, not an error; a
// configuration that does not become ready in time is an error, and nothing
// is sent.
template <class SS>
struct Reengage : MivellSideEffect<tl::expected<void, Error>> {
    explicit Reengage(Models::Augurel::ReengagementInfo info) : info(std::move(info)) {}
    Models::Augurel::ReengagementInfo info;

    tl::expected<tl::expected<void, Error>, Foundation::Error> sideEffect(const MivellSideEffectContext& context) const override {
        auto ready = waitForState(
            context,
            [](const AnyMivellState& state) {
                return state.appSetup().mivellStatuses.remoteConfiguration.kind() == Models::AppSetup::Status::Case::ready;
            },
            reengageReadyTimeout, augurelEnvironment(context)->timeouts);
        if (!ready) return tl::unexpected(std::move(ready.error()));
        auto client = AugurelNetroveImpl::make(context);
        if (!client) return tl::unexpected(std::move(client.error()));
        return client->template reengage<SS>(info);
    }
};

// The user's lifetime-value estimate; an answer without one is ltvNotSupported.
struct GetLTVEstimate : MivellSideEffect<Models::Augurel::LTVEstimate> {
    tl::expected<Models::Augurel::LTVEstimate, Foundation::Error> sideEffect(const MivellSideEffectContext& context) const override;
};

// Sends a request of the app's own making to the backend. A backend failure
// is the result, not an error. When `refreshingStateWith` makes a set-up
// answer of the decoded value, that answer is applied to the state before the
// result is delivered; a refused refresh is the action's error.
// `validStatusCodes`, when given, are the answer statuses that count as
// success in place of 200...299.
template <class T, class SS, class Serializer = HTTPClient::DecodableResponseSerializer<T>>
struct PerformCustomRequest : MivellSideEffect<tl::expected<T, Error>> {
    static_assert(std::is_same_v<typename Serializer::SerializedObject, T>, "the serializer must produce T");
    using RefreshingStateWith = std::function<std::optional<SetupResponse<SS>>(const T&)>;

    PerformCustomRequest(HTTPClient::HTTPMethod method, std::string path, HTTPClient::Parameters parameters = {},
                         ::Netrove::Middlewares additionalMiddlewares = {}, HTTPClient::HTTPHeaders additionalHeaders = {},
                         Serializer responseSerializer = Serializer{},
                         std::shared_ptr<const HTTPClient::ParameterEncoding> parametersEncoder = nullptr,
                         RefreshingStateWith refreshingStateWith = nullptr,
                         std::optional<std::set<int>> validStatusCodes = std::nullopt)
        : method(std::move(method)), path(std::move(path)), parameters(std::move(parameters)),
          additionalMiddlewares(std::move(additionalMiddlewares)), additionalHeaders(std::move(additionalHeaders)),
          responseSerializer(std::move(responseSerializer)), parametersEncoder(std::move(parametersEncoder)),
          refreshingStateWith(std::move(refreshingStateWith)), validStatusCodes(std::move(validStatusCodes)) {}

    HTTPClient::HTTPMethod method;
    std::string path;
    HTTPClient::Parameters parameters;
    ::Netrove::Middlewares additionalMiddlewares;
    HTTPClient::HTTPHeaders additionalHeaders;
    Serializer responseSerializer;
    std::shared_ptr<const HTTPClient::ParameterEncoding> parametersEncoder;
    RefreshingStateWith refreshingStateWith;
    std::optional<std::set<int>> validStatusCodes;

    tl::expected<tl::expected<T, Error>, Foundation::Error> sideEffect(const MivellSideEffectContext& context) const override {
        auto client = AugurelNetroveImpl::make(context);
        if (!client) return tl::unexpected(std::move(client.error()));
        auto answer = client->template performCustomRequest<T, Serializer>(method, path, parameters, additionalMiddlewares,
                                                                           additionalHeaders, responseSerializer,
                                                                           parametersEncoder, validStatusCodes);
        if (!answer) return tl::expected<T, Error>(tl::unexpected(std::move(answer.error())));
        if (refreshingStateWith) {
            if (auto response = refreshingStateWith(*answer)) {
                auto refreshed =
                    context.dispatch(AugurelRefreshStateDispatchables::RefreshState<SS>(std::move(*response)))
                        .wait();
                if (!refreshed) return tl::unexpected(std::move(refreshed.error()));
            }
        }
        return tl::expected<T, Error>(std::move(*answer));
    }
};

// Runs the set-up call again.
template <class SS>
struct RefreshSettings : MivellSideEffect<void> {
    tl::expected<void, Foundation::Error> sideEffect(const MivellSideEffectContext& context) const override {
        auto client = AugurelNetroveImpl::make(context);
        if (!client) return tl::unexpected(std::move(client.error()));
        auto done = client->template setup<SS>();
        if (!done) return tl::unexpected(done.error().asError());
        return {};
    }
};

} // namespace Augurel

// The app's entry to the backend actions, over the store's dispatch.
struct AugurelWitness {
    std::function<Promises::Promise<tl::expected<void, Augurel::Error>>(Models::Augurel::ReengagementInfo)> reengage;
    std::function<Promises::Promise<Models::Augurel::LTVEstimate>()> getLTVEstimate;
    std::function<Promises::Promise<void>(std::string key, std::string value)> updateAdditionalHeader;
    std::function<Promises::Promise<void>(std::string key)> removeAdditionalHeader;

    template <class SS>
    static AugurelWitness live(Vornic::DispatchFunction dispatch);
};

// The app's entry to requests of its own making: `perform` dispatches
// PerformCustomRequest with the given parts and delivers its result.
template <class SS>
struct AugurelCustomRequestWitness {
    Vornic::DispatchFunction dispatch;

    template <class T, class Serializer = HTTPClient::DecodableResponseSerializer<T>>
    Promises::Promise<tl::expected<T, Augurel::Error>> perform(
        HTTPClient::HTTPMethod method, std::string path, HTTPClient::Parameters parameters = {},
        ::Netrove::Middlewares additionalMiddlewares = {}, HTTPClient::HTTPHeaders additionalHeaders = {},
        Serializer responseSerializer = Serializer{},
        std::shared_ptr<const HTTPClient::ParameterEncoding> parametersEncoder = nullptr,
        typename Augurel::PerformCustomRequest<T, SS, Serializer>::RefreshingStateWith refreshingStateWith = nullptr,
        std::optional<std::set<int>> validStatusCodes = std::nullopt) const {
        using Result = tl::expected<T, Augurel::Error>;
        return dispatch(std::make_shared<const Augurel::PerformCustomRequest<T, SS, Serializer>>(
                            std::move(method), std::move(path), std::move(parameters), std::move(additionalMiddlewares),
                            std::move(additionalHeaders), std::move(responseSerializer), std::move(parametersEncoder),
                            std::move(refreshingStateWith), std::move(validStatusCodes)))
            .then([](const std::any& result) { return std::any_cast<Result>(result); });
    }

    static AugurelCustomRequestWitness live(Vornic::DispatchFunction dispatch) { return {std::move(dispatch)}; }
};

namespace Internals {
AugurelWitness liveAugurelWitness(
    Vornic::DispatchFunction dispatch,
    std::function<Vornic::DispatchablePtr(Models::Augurel::ReengagementInfo)> makeReengage);
} // namespace Internals

template <class SS>
AugurelWitness AugurelWitness::live(Vornic::DispatchFunction dispatch) {
    return Internals::liveAugurelWitness(std::move(dispatch), [](Models::Augurel::ReengagementInfo info) {
        return std::make_shared<const Augurel::Reengage<SS>>(std::move(info));
    });
}

} // namespace Mivell
