/*
 * Carries out the legal actions: three sends to the backend, and the skipping of a terms version,
 * which stays local. The sends share one template that marks the acknowledgement, waits its turn,
 * reads the state, reports the attempt and calls the client; each action supplies only its
 * document check, its client call and its error type. Skipping reads the current version and
 * leaves the change to a separate state updater. LegalWitness wraps the three sends as functions
 * that dispatch them through the store.
 */
#include "Mivell/Sources/Components/Legal/LegalDispatchables.hpp"

#include "Mivell/Sources/Common/Utilities/ErrorDescription.hpp"
#include "Mivell/Sources/Components/Augurel/AugurelNetroveImpl.hpp"
#include "Mivell/Sources/Components/Legal/Internals/LegalServices.hpp"
#include "Mivell/Sources/Components/Legal/TrackingConsentDispatchables.hpp"
#include "Platform/Dispatch/ThreadPool.hpp"

#include <mutex>

namespace Mivell {

// The kind picks the text, and for the two kinds with a code std::get reads it from the payload.
// Kind and payload must therefore agree, as std::get throws on another alternative.
std::string legalDebugCode(const Augurel::Error& error) {
    using Case = Augurel::Error::Case;
    switch (error.kind()) {
    case Case::unknown: return "unknown_error_(code:" + std::to_string(std::get<Augurel::Error::Unknown>(error.payload()).code);
    case Case::generic: return "generic_(code:" + std::to_string(std::get<Augurel::Error::Generic>(error.payload()).code);
    case Case::noData: return "no_data";
    case Case::decodingFailed: return "decoding_failed";
    case Case::malformedErrorMessage: return "malformed_error_message";
    case Case::kestrinSignatureMismatch: return "kestrin_signature_mismatch";
    case Case::kestrinRepeatedTimestamp: return "kestrin_repeated_timestamp";
    case Case::kestrinTimestampTooSkewed: return "kestrin_timestamp_too_skewed";
    case Case::kestrinMalformedRequestID: return "kestrin_malformed_request_ID";
    case Case::kestrinInvalidProtocolException: return "kestrin_invalid_protocol_exception";
    case Case::kestrinMalformedKestrinRequest: return "kestrin_malformed_request";
    case Case::privacyNoticeConsentMalformed: return "privacy_notice_consent_malformed";
    case Case::privacyNoticeIsAtLeast16Malformed: return "privacy_notice_at_least_16_malformed";
    case Case::legalVersionMalformed: return "legal_version_malformed";
    case Case::headerMissing: return "missing_header";
    case Case::headerInvalid: return "invalid_header";
    case Case::headerWrongType: return "wrong_header_type";
    case Case::headerInconsistency: return "header_inconsistency";
    case Case::deviceNotFound: return "device_not_found";
    case Case::deviceInvalidPlatform: return "invalid_device_platform";
    case Case::ltvNotSupported: return "ltv_not_supported";
    }
    // Reached only by a kind without a case above; the text equals that of an unknown error with
    // code 0.
    return "unknown_error_(code:0";
}

namespace Legal {

namespace {

constexpr const char* debugCategory = "Mivell - Legal";

// The path runs from the general to the specific category: false gives "legal", "update_attempted"
// and true gives "legal", "update_errored".
std::vector<std::string> monitoringPath(bool errored) {
    const MivellDebugEvents::Legal legal;
    return {legal.category, errored ? legal.updateErrored.category : legal.updateAttempted.category};
}

using Models::Legal::PrivacyNoticeError;
using Models::Legal::TermsOfServiceError;

// One send: the acknowledgement flag, the documents, the attempt, the call
// and, on failure, the error events. `Failure` is the document's error type.
// Each answer of the backend carries both documents and replaces both in the
// state. Two sends in flight at once could have their answers applied in the
// other order than the backend made them, the older answer then undoing the
// newer one; so one send at a time goes out and applies its answer.
std::mutex& sendsInFlight() {
    // The mutex lives in a plain function because a static inside the send template would exist
    // once per Failure type, and a terms send could then overlap a privacy-notice send.
    static std::mutex mutex;
    return mutex;
}

// `call` reads the documents without a check of its own, so `documentsLoaded` must test each
// document that `call` uses. `call` must not wait for another send either: the mutex is held
// meanwhile and is not recursive.
template <class Failure>
tl::expected<void, Foundation::Error> send(
    const MivellSideEffectContext& context, UpdateKind kind,
    const std::function<bool(const LegalState&)>& documentsLoaded,
    const std::function<tl::expected<void, Augurel::Error>(const AugurelNetroveImpl&, const LegalState&)>& call,
    const std::function<Failure(Foundation::Error)>& failure) {
    // Done before the lock is taken, so no other send is held up by it. If it fails, its error is
    // returned as it is, not wrapped in Failure, and nothing is sent.
    if (auto shown = context.dispatch(TrackingConsent::UI::HasShownPPAck()).wait(); !shown) return shown;
    // Declared outside the block but locked inside it: the blocking scope covers just the wait for
    // the mutex, while the lock itself lasts until the function returns, on the failure paths too.
    std::unique_lock<std::mutex> oneAtATime(sendsInFlight(), std::defer_lock);
    {
        Dispatch::BlockingScope waiting;
        oneAtATime.lock();
    }
    // Read only once the lock is held, so the versions sent include what the previous send's
    // answer put into the state. The snapshot needs a name because `legal` refers into it.
    const auto state = context.getAnyStateWithMivell()();
    const LegalState& legal = Internals::legalState(state);
    // Checked before the attempt is reported, so an attempt event means the documents were there.
    if (!documentsLoaded(legal)) return tl::unexpected(Failure::documentsNotLoaded().asError());

    const auto reporting = Internals::LegalReporting::of(context);
    trackLegalUpdateAttempt(reporting.debugEventsManager, reporting.quivet, kind);
    tl::expected<void, Augurel::Error> result;
    // A client that cannot be made counts as a failed send: its error becomes an unknown Augurel
    // error with the same description and code, and takes the same reporting path as a failed
    // call. The attempt event is out by then, so the error event has its counterpart.
    if (auto client = AugurelNetroveImpl::make(context)) {
        result = call(*client, legal);
    } else {
        result = tl::unexpected(Augurel::Error::unknown(client.error().localizedDescription(), client.error().code()));
    }
    if (result) return {};
    trackLegalUpdateError(result.error(), reporting.debugEventsManager, reporting.quivet, kind);
    // The backend error is converted to a Foundation error, wrapped as the cause in the document's
    // error type, and converted again, so the caller sees which document failed.
    return tl::unexpected(failure(result.error().asError()).asError());
}

} // namespace

std::string_view toString(UpdateKind kind) {
    switch (kind) {
    case UpdateKind::firstAcceptance: return "first_acceptance";
    case UpdateKind::termsOfService: return "tos";
    case UpdateKind::privacyNotice: return "pp";
    }
    // Only a value outside the enumerators gets here; the switch has no default, so a compiler can
    // warn about a new kind without a text.
    return "";
}

void trackLegalUpdateAttempt(const DebugEventsManager& debugEventsManager, const Quivet::Quivet& quivet, UpdateKind updateKind,
                             std::string_view file, std::string_view function, std::uint32_t line) {
    // Both events carry the same text, so they can be matched by "update_kind". The file, function
    // and line defaults are taken where this function is called, so for a send they point into the
    // send template.
    const std::string kind(toString(updateKind));
    debugEventsManager.track(DebugEventsManager::Severity::notice, "legal_update_attempted", debugCategory, std::nullopt,
                             std::nullopt, std::nullopt, std::nullopt, {{"update_kind", Tavlo::TavloValue(kind)}},
                             std::string(file), std::string(function), line);
    quivet.track(Quivet::DebugEvent(Quivet::DebugEvent::Severity::info, monitoringPath(false), std::nullopt, std::nullopt,
                                    {{"update_kind", Mornel::JSONValue(kind)}}),
                 file, function, line);
}

void trackLegalUpdateError(const Augurel::Error& error, const DebugEventsManager& debugEventsManager,
                           const Quivet::Quivet& quivet, UpdateKind updateKind, std::string_view file,
                           std::string_view function, std::uint32_t line) {
    const Foundation::Error platformError = error.asError();
    const std::string kind(toString(updateKind));
    // The debug event carries the description among its data, the monitoring event as an argument
    // of its own. The short code from legalDebugCode goes to the debug event alone.
    const std::string description = platformError.localizedDescription();
    debugEventsManager.trackNSError(platformError, DebugEventsManager::Severity::error, "legal_update_errored", debugCategory,
                                    legalDebugCode(error),
                                    {{"error_type", Tavlo::TavloValue("Error")},
                                     {"description", Tavlo::TavloValue(description)},
                                     {"update_kind", Tavlo::TavloValue(kind)}},
                                    std::string(file), std::string(function), line);
    quivet.track(Quivet::DebugEvent(Quivet::DebugEvent::Severity::error, monitoringPath(true), description, std::nullopt,
                                    {{"error_type", Mornel::JSONValue("Error")}, {"update_kind", Mornel::JSONValue(kind)}}),
                 file, function, line);
}

// One call answers for both documents, so both must be present; with only the terms loaded it
// fails as not loaded. Its failures use the privacy notice's error type although the terms are
// involved too.
tl::expected<void, Foundation::Error> SendFirstLegalAcceptance::sideEffect(const MivellSideEffectContext& context) const {
    return send<PrivacyNoticeError>(
        context, UpdateKind::firstAcceptance,
        [](const LegalState& legal) { return legal.privacyNotice.isPresent() && legal.termsOfService.isPresent(); },
        [](const AugurelNetroveImpl& client, const LegalState& legal) {
            return client.sendFirstLegalAcceptance(legal.privacyNotice->remoteVersion, legal.termsOfService->remoteVersion);
        },
        [](Foundation::Error cause) { return PrivacyNoticeError::backendPNUpdateFailed(std::move(cause)); });
}

// Needs the privacy notice alone, so missing terms do not stop it.
tl::expected<void, Foundation::Error> SendPrivacyNoticeUpdate::sideEffect(const MivellSideEffectContext& context) const {
    return send<PrivacyNoticeError>(
        context, UpdateKind::privacyNotice, [](const LegalState& legal) { return legal.privacyNotice.isPresent(); },
        [](const AugurelNetroveImpl& client, const LegalState& legal) {
            return client.sendPrivacyNoticeUpdate(legal.privacyNotice->remoteVersion);
        },
        [](Foundation::Error cause) { return PrivacyNoticeError::backendPNUpdateFailed(std::move(cause)); });
}

tl::expected<void, Foundation::Error> SendTermsOfServiceUpdate::sideEffect(const MivellSideEffectContext& context) const {
    return send<TermsOfServiceError>(
        context, UpdateKind::termsOfService, [](const LegalState& legal) { return legal.termsOfService.isPresent(); },
        [](const AugurelNetroveImpl& client, const LegalState& legal) {
            return client.sendTermsOfServiceUpdate(legal.termsOfService->remoteVersion);
        },
        [](Foundation::Error cause) { return TermsOfServiceError::backendTOSUpdateFailed(std::move(cause)); });
}

// Takes no part in the sends' lock, since nothing goes to the backend. Missing terms count as
// success, but only after the acknowledgement has been marked.
tl::expected<void, Foundation::Error> SkipTermsOfServiceUpdate::sideEffect(const MivellSideEffectContext& context) const {
    if (auto shown = context.dispatch(TrackingConsent::UI::HasShownPPAck()).wait(); !shown) return shown;
    const auto state = context.getAnyStateWithMivell()();
    const LegalState& legal = Internals::legalState(state);
    if (legal.termsOfService.isNotPresent()) return {};
    // The version is passed along rather than read again by the updater. If version "5" is read
    // here and the terms become "6" before the update runs, "5" is recorded and "6" does not count
    // as skipped.
    return context.dispatch(MarkTermsOfServiceUpdateAsSkipped(legal.termsOfService->remoteVersion)).wait();
}

void MarkTermsOfServiceUpdateAsSkipped::updateState(InternalMivellState& state) const {
    auto& terms = state.legal().termsOfService;
    // Tested again although the skip has looked already: the updater is an action of its own and
    // sees the state of its own moment.
    if (terms.isNotPresent()) return;
    terms.modify([this](Models::Legal::TermsOfService& value) { value.lastSkippedVersion = version; });
}

} // namespace Legal

LegalWitness LegalWitness::live(Vornic::DispatchFunction dispatch) {
    // Makes a function that dispatches a new copy of the action at each call; nothing is sent
    // while the witness is being built. The dispatch function is captured by value, so the result
    // does not depend on the parameter's lifetime.
    auto run = [dispatch](auto action) {
        return [dispatch, action]() -> Promises::Promise<void> {
            // The dispatch result is an untyped value, dropped here to give the promise of void
            // that the witness declares.
            return dispatch(std::make_shared<const decltype(action)>(action)).then([](const std::any&) {
                return Promises::Promise<void>::resolved();
            });
        };
    };
    // The order must follow the members of LegalWitness: all three have the same type, so a swap
    // would compile and send the wrong answer.
    return {run(Legal::SendFirstLegalAcceptance()), run(Legal::SendPrivacyNoticeUpdate()),
            run(Legal::SendTermsOfServiceUpdate())};
}

} // namespace Mivell
