#pragma once

#include "Mivell/Sources/Components/Augurel/AugurelEnvironment.hpp"
#include "Mivell/Sources/Components/Augurel/AugurelNetroveImpl.hpp"
#include "Platform/Vornic/SideEffectContext.hpp"

#include <any>
#include <functional>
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
