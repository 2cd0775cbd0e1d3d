/*
 * Gathers what the app can call on the framework into one record of functions and smaller
 * witnesses. live builds it from a manager and a dispatch function: some witnesses send actions
 * through the dispatch, others read a service taken from the manager. S is the state type of the
 * waiting witness, while SS is used only to make the backend one. The fields are public, so a
 * caller can put its own function in place of a single operation.
 */
#pragma once

#include "Hestora/Sources/HestoraWitness.hpp"
#include "Mivell/Sources/Common/Bridge/WaitForState.hpp"
#include "Mivell/Sources/Common/Witnesses/TavloReaderWitness.hpp"
#include "Mivell/Sources/Common/Utilities/DebugEventsManager.hpp"
#include "Mivell/Sources/Components/Analytics/TrackingPermission.hpp"
#include "Mivell/Sources/Components/Augurel/AugurelDispatchables.hpp"
#include "Mivell/Sources/Components/CustomerSupport/CustomerSupportDispatchables.hpp"
#include "Mivell/Sources/Components/Legal/LegalDispatchables.hpp"
#include "Mivell/Sources/Components/Manager/MivellManager.hpp"
#include "Mivell/Sources/Components/Review/ReviewWitness.hpp"
#include "Mivell/Sources/Components/SecretMenu/SecretMenuActivation.hpp"
#include "Mivell/Sources/Components/UserNotification/UserNotificationWitness.hpp"

#include <functional>
#include <memory>

namespace Mivell {

// The analytics operations for the app, each dispatching the framework action.
struct AnalyticsWitness {
    // Fulfilled without a value once the action succeeds, or rejected with its error.
    std::function<Promises::Promise<void>(std::string table, Tavlo::TavloDictionary data)> _trackCustomEvent;
    std::function<Promises::Promise<Hestora::IDFAAuthorizationStatus>()> _requestUserTrackingPermissions;

    // Each function keeps its own copy of the dispatch, so the witness can outlive the caller's.
    static AnalyticsWitness live(Vornic::DispatchFunction dispatch);
};

// The framework's services for the app as one record: the manager and one
// witness per service, bound to the store's dispatch.
template <class S, class SS>
struct MivellWitness {
    std::function<std::shared_ptr<MivellManagerImpl>()> manager;
    AnalyticsWitness analytics;
    CustomerSupportWitness customerSupport;
    LegalWitness legal;
    AugurelWitness augurel;
    ReviewWitness review;
    WaitForStateWitness<S> waitForState;
    UserNotificationWitness userNotification;
    Hestora::HestoraWitness hestora;
    TavloReaderWitness tavloReader;
    DebugEventsManager debugEvents;
    SecretMenuWitness secretMenu;

    // Over a started manager and the store's dispatch.
    static MivellWitness live(std::shared_ptr<MivellManagerImpl> started, Vornic::DispatchFunction dispatch) {
        // Starts with empty functions; calling one before it is set would throw
        // std::bad_function_call.
        MivellWitness witness;
        // Holds the manager strongly, so each copy of the record keeps it alive.
        witness.manager = [started] { return started; };
        witness.analytics = AnalyticsWitness::live(dispatch);
        witness.customerSupport = CustomerSupportWitness::live(dispatch);
        witness.legal = LegalWitness::live(dispatch);
        witness.augurel = AugurelWitness::live<SS>(dispatch);
        witness.review = ReviewWitness::live(dispatch);
        witness.waitForState = WaitForStateWitness<S>::live(dispatch);
        witness.userNotification = UserNotificationWitness::live(dispatch);
        // Services are read from the manager once, here, so it must not be null, and a service
        // replaced in it later would not reach this record.
        witness.hestora = Hestora::HestoraWitness::live(started->hestora());
        witness.tavloReader = TavloReaderWitness::live(started->tavlo());
        witness.debugEvents = started->debugEvents();
        witness.secretMenu = SecretMenuWitness::live(started->secretMenu());
        return witness;
    }
};

} // namespace Mivell
