#pragma once

#include "Mivell/Sources/Common/Bridge/MivellSideEffect.hpp"
#include "Mivell/Sources/Common/Networking/Augurel/SetupResponse.hpp"
#include "Mivell/Sources/Common/Utilities/Logger.hpp"
#include "Platform/Foundation/Values/Date.hpp"

#include <memory>
#include <optional>
#include <string_view>

namespace Mivell {

class InternalMivellManager;
struct AugurelEnvironment;

// The framework manager of a side effect's context in its internal form;
// another kind stops the program.
std::shared_ptr<InternalMivellManager> internalManager(const MivellSideEffectContext& context);
std::shared_ptr<const AugurelEnvironment> augurelEnvironment(const MivellSideEffectContext& context);

namespace AugurelRefreshStateDispatchables {

// The date of a terms' effective date text: an internet date-time with time
// zone ("2021-05-20T08:00:00Z", "2021-05-20T10:00:00+02:00"), else the
// distant past.
Foundation::Date effectiveDate(std::string_view text);

// Numbers from the backend made safe to use: the hard trigger factor at least
// 1, the soft one not negative (0 is kept: soft triggers then never ask), the
// prompt chance within 0 and 1, the time between requests not negative;
// values that are not finite count as the lowest allowed.
std::int64_t clampedTriggerFactor(std::int64_t factor);
std::int64_t clampedSoftTriggerFactor(std::int64_t factor);
double clampedChance(double chance);
double clampedInterval(double seconds);

// Writes the framework slices from an untyped answer, in one update.
struct UpdateAnyState : MivellStateUpdater {
    explicit UpdateAnyState(Augurel::AnySetupResponse response) : response(std::move(response)) {}
    Augurel::AnySetupResponse response;

    void updateState(InternalMivellState& state) const override { apply(state, response); }
    static void apply(InternalMivellState& state, const Augurel::AnySetupResponse& response);
};

// The same with the app's settings, stored with their refresh time in the
// same update.
template <class SS>
struct UpdateState : MivellStateUpdater {
    UpdateState(Augurel::SetupResponse<SS> response, Foundation::Date now) : response(std::move(response)), now(now) {}
    Augurel::SetupResponse<SS> response;
    Foundation::Date now;

    void updateState(InternalMivellState& state) const override {
        UpdateAnyState::apply(state, response.any());
        const auto* typed = dynamic_cast<const RemoteConfigurations<SS>*>(&state.anyRemoteConfiguration());
        if (!typed)
            Logger::fatal("anyRemoteConfiguration does not conform to RemoteConfigurations<AppRemoteConfiguration>",
                          Logger::MivellCategory::augurel);
        RemoteConfigurations<SS> configuration = *typed;
        configuration.remoteConfiguration = response.settings.appSettings;
        configuration.lastRefreshed = now;
        state.setAnyRemoteConfiguration(configuration);
    }
};

// Hands the answer's event lists to the event-tracking client, each as a set.
struct AddTavloEvents : MivellSideEffect<void> {
    explicit AddTavloEvents(Augurel::MivellRemoteConfiguration mivellSettings) : mivellSettings(std::move(mivellSettings)) {}
    Augurel::MivellRemoteConfiguration mivellSettings;
    tl::expected<void, Foundation::Error> sideEffect(const MivellSideEffectContext& context) const override;
};

// Applies a typed answer: its settings with the refresh time (the time this
// action starts), then the event lists.
template <class SS>
struct RefreshState : MivellSideEffect<void> {
    explicit RefreshState(Augurel::SetupResponse<SS> response) : response(std::move(response)) {}
    Augurel::SetupResponse<SS> response;

    tl::expected<void, Foundation::Error> sideEffect(const MivellSideEffectContext& context) const override {
        const Foundation::Date now = currentDate(context);
        if (auto updated = context.dispatch(UpdateState<SS>(response, now)).wait(); !updated) return updated;
        return context.dispatch(AddTavloEvents(response.settings.mivellSettings)).wait();
    }

private:
    static Foundation::Date currentDate(const MivellSideEffectContext& context);
};

// Applies an untyped answer, then its event lists.
struct RefreshAnyState : MivellSideEffect<void> {
    explicit RefreshAnyState(Augurel::AnySetupResponse response) : response(std::move(response)) {}
    Augurel::AnySetupResponse response;
    tl::expected<void, Foundation::Error> sideEffect(const MivellSideEffectContext& context) const override;
};

Foundation::Date now(const MivellSideEffectContext& context);

template <class SS>
Foundation::Date RefreshState<SS>::currentDate(const MivellSideEffectContext& context) {
    return AugurelRefreshStateDispatchables::now(context);
}

} // namespace AugurelRefreshStateDispatchables
} // namespace Mivell
