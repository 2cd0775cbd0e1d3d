#pragma once

#include "Mivell/Sources/Common/Bridge/MivellSideEffect.hpp"
#include "Mivell/Sources/Common/Bridge/BackoffAndRetry.hpp"
#include "Mivell/Sources/Components/AppSetup/SetRemoteConfigurationStatus.hpp"
#include "Mivell/Sources/Components/Augurel/AugurelEnvironment.hpp"
#include "Mivell/Sources/Components/Augurel/AugurelNetroveImpl.hpp"

#include <atomic>
#include <memory>
#include <string>

namespace Mivell {

// Kept for the app's use; nothing in the framework makes one.
struct AugurelError {
    enum class Case { networkError, serverError, contentError };
    Case kind = Case::contentError;
    std::int64_t code = 0;  // for the first two

    static AugurelError networkError(std::int64_t code) { return {Case::networkError, code}; }
    static AugurelError serverError(std::int64_t code) { return {Case::serverError, code}; }
    static AugurelError contentError() { return {Case::contentError, 0}; }
    friend bool operator==(const AugurelError&, const AugurelError&) = default;
};

namespace RemoteConfigurationDispatchables {

namespace Internals {
// Logs "Augurel request failed with <error>"; with a configuration held the
// attempt counts as done, otherwise the step is marked failed and the set-up
// error returned.
tl::expected<void, Foundation::Error> handleFailedSetup(const MivellSideEffectContext& context,
                                                        const Foundation::Error& failure);
// Each failed attempt of the bootstrap as a debug event (augurel /
// remote_configuration / attempt_failed) with its number.
TryBackoffAndRetry<void>::OnFailure reportFailedAttempt(const Quivet::Quivet& monitoring);
tl::expected<void, Foundation::Error> finishBootstrap(const MivellSideEffectContext& context,
                                                      tl::expected<void, Foundation::Error> retried);
} // namespace Internals

// One set-up attempt: the backend's answer, or the configuration already held.
template <class SS>
struct TryAugurelSetup : MivellSideEffect<void> {
    tl::expected<void, Foundation::Error> sideEffect(const MivellSideEffectContext& context) const override {
        auto client = AugurelNetroveImpl::make(context);
        if (!client) return Internals::handleFailedSetup(context, client.error());
        auto done = client->template setup<SS>();
        if (done) return {};
        return Internals::handleFailedSetup(context, done.error().asError());
    }
};

// Obtains the remote configuration: set-up attempts with back-off (0.5 s
// doubling, at most 30 s apart) until one succeeds, then the step is ready.
template <class SS>
struct Bootstrap : MivellSideEffect<void> {
    tl::expected<void, Foundation::Error> sideEffect(const MivellSideEffectContext& context) const override {
        auto environment = augurelEnvironment(context);
        Promises::Promise<void> promise;
        TryBackoffAndRetry<void> retry(promise, std::make_shared<BackoffDelayManager>(environment->retryDelays),
                                       [context] { return context.dispatch(TryAugurelSetup<SS>()); },
                                       std::make_shared<std::atomic<std::uint64_t>>(0), {}, std::nullopt,
                                       Internals::reportFailedAttempt(environment->monitoring));
        return Internals::finishBootstrap(context, context.dispatch(std::move(retry)).wait());
    }
};

} // namespace RemoteConfigurationDispatchables
} // namespace Mivell
