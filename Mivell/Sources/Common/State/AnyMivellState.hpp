#pragma once

#include "Mivell/Sources/Common/Models/Analytics/AnalyticsState.hpp"
#include "Mivell/Sources/Common/Models/AppSetup/AppSetupState.hpp"
#include "Mivell/Sources/Common/Models/Augurel/AugurelRequestsState.hpp"
#include "Mivell/Sources/Common/Models/Augurel/AuthenticationState.hpp"
#include "Mivell/Sources/Common/Models/Augurel/ExperimentsState.hpp"
#include "Mivell/Sources/Common/Models/Augurel/RemoteConfigurations.hpp"
#include "Mivell/Sources/Common/Models/ForceUpdater/ForceUpdaterState.hpp"
#include "Mivell/Sources/Common/Models/Legal/LegalState.hpp"
#include "Mivell/Sources/Common/Models/Marketing/MarketingState.hpp"
#include "Mivell/Sources/Common/Models/RemoteContents/RecipeProviders.hpp"
#include "Mivell/Sources/Common/Models/RemoteContents/RemoteContentsState.hpp"
#include "Mivell/Sources/Common/Models/Review/ReviewState.hpp"
#include "Mivell/Sources/Common/Models/SecretMenu/SecretMenuState.hpp"
#include "Mivell/Sources/Common/Models/UserNotification/UserNotificationState.hpp"
#include "Mivell/Sources/Common/State/ValueReflection.hpp"
#include "Platform/Vornic/State.hpp"

#include <memory>

namespace Mivell {

// The framework slice read without the app's two types.
class AnyMivellState {
public:
    virtual ~AnyMivellState() = default;

    virtual const AppSetupState& appSetup() const = 0;
    virtual const AnalyticsState& analytics() const = 0;
    virtual const AuthenticationState& authentication() const = 0;
    virtual const ExperimentsState& experiments() const = 0;
    virtual const LegalState& legal() const = 0;
    virtual const ReviewState& review() const = 0;
    virtual const UserNotificationState& userNotification() const = 0;
    virtual const RecipeProviders& recipeProvider() const = 0;
    virtual const AnyRemoteConfigurations& anyRemoteConfiguration() const = 0;

    // A copy of the slice, of its own type.
    virtual std::unique_ptr<AnyMivellState> clone() const = 0;
};

// The slice as framework code changes it.
class InternalMivellState : public AnyMivellState {
public:
    using AnyMivellState::analytics;
    using AnyMivellState::appSetup;
    using AnyMivellState::authentication;
    using AnyMivellState::experiments;
    using AnyMivellState::legal;
    using AnyMivellState::recipeProvider;
    using AnyMivellState::review;
    using AnyMivellState::userNotification;

    virtual AppSetupState& appSetup() = 0;
    virtual AnalyticsState& analytics() = 0;
    virtual AuthenticationState& authentication() = 0;
    virtual ExperimentsState& experiments() = 0;
    virtual ReviewState& review() = 0;
    virtual LegalState& legal() = 0;
    virtual UserNotificationState& userNotification() = 0;
    virtual RecipeProviders& recipeProvider() = 0;
    // The new value must hold the slice's own remote-configuration type.
    virtual void setAnyRemoteConfiguration(const AnyRemoteConfigurations& newValue) = 0;

    virtual const AnyRemoteContents& anyRemoteContents() const = 0;
    // The new value must hold the slice's own remote-contents type, else the
    // program stops with "The newValue is not of type " and that type's name.
    virtual void setAnyRemoteContents(const AnyRemoteContents& newValue) = 0;
    // The same, taking the new value's parts (its container) without copying them.
    virtual void setAnyRemoteContents(AnyRemoteContents&& newValue) = 0;
    virtual const SecretMenuState& secretMenu() const = 0;
    virtual SecretMenuState& secretMenu() = 0;
    virtual const ForceUpdaterState& forceUpdaterState() const = 0;
    virtual ForceUpdaterState& forceUpdaterState() = 0;
    virtual const AugurelRequestsState& augurelRequestsState() const = 0;
    virtual AugurelRequestsState& augurelRequestsState() = 0;
    virtual const MarketingState& marketing() const = 0;
    virtual MarketingState& marketing() = 0;

    // The slice of a store state that carries one; any other state stops the
    // program ("State does not conform to AnyStateWithMivell", or
    // "Mivell state does not conform to InternalMivellState").
    static const InternalMivellState& from(const Vornic::State& state);
};

// A store state that carries the framework slice.
class AnyStateWithMivell : public Vornic::State {
public:
    virtual const AnyMivellState& anyMivell() const = 0;
    // Stores the slice; one of other types than the state's own stops the program.
    virtual void setAnyMivell(const AnyMivellState& newValue) = 0;
    // A copy of the whole state, of its own dynamic type.
    virtual std::shared_ptr<AnyStateWithMivell> copyState() const = 0;
    // The whole state for readers (the staff's state browser); a record.
    virtual ReflectedValue reflected() const { return ReflectedValue::record([] { return ReflectedChildren(); }); }

    // The framework slice in its internal form; a slice that does not offer it
    // stops the program with "Mivell state does not conform to InternalMivellState".
    const InternalMivellState& internalMivellState() const;

    // A store state seen as carrying the slice; a state that does not stops the
    // program with "State does not conform to AnyStateWithMivell".
    static const AnyStateWithMivell& from(const Vornic::State& state);
};

// Whether the set-up became ready between two store states: the old overall
// status is not ready and the new one is. A state without the framework slice
// stops the program.
bool appSetupBecameReady(const Vornic::AnyState& oldState, const Vornic::AnyState& newState);

} // namespace Mivell
