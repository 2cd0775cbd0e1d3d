/*
 * Turns the store's dispatch into two typed analytics calls. Each sends an action, returns a
 * promise at once and settles it when the type-erased result arrives.
 */
#include "Mivell/Sources/Components/Manager/MivellWitness.hpp"

namespace Mivell {

AnalyticsWitness AnalyticsWitness::live(Vornic::DispatchFunction dispatch) {
    AnalyticsWitness witness;
    witness._trackCustomEvent = [dispatch](std::string table, Tavlo::TavloDictionary data) {
        Promises::Promise<void> done;
        dispatch(std::make_shared<Analytics::TrackCustomEvent>(std::move(table), std::move(data)))
            .promise()
            .forwardResult([done](Promises::Promise<std::any>::Result result) {
                // The captured promise shares its state with the returned one, so settling it here
                // reaches the caller.
                if (result) {
                    done.fulfill();
                } else {
                    done.reject(result.error());
                }
            });
        return done;
    };
    witness._requestUserTrackingPermissions = [dispatch] {
        Promises::Promise<Hestora::IDFAAuthorizationStatus> answered;
        dispatch(std::make_shared<Analytics::RequestUserTrackingPermissions>())
            .promise()
            .forwardResult([answered](Promises::Promise<std::any>::Result result) {
                if (result) {
                    // The cast needs exactly this type: if the action came to answer another, it
                    // would throw std::bad_any_cast.
                    answered.fulfill(std::any_cast<Hestora::IDFAAuthorizationStatus>(*result));
                } else {
                    answered.reject(result.error());
                }
            });
        return answered;
    };
    return witness;
}

} // namespace Mivell
