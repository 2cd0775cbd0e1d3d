#pragma once

#include "Mivell/Sources/Common/Bridge/MivellSideEffect.hpp"
#include "Mivell/Sources/Common/Networking/Augurel/AugurelError.hpp"
#include "Mivell/Sources/Common/Utilities/DebugEventsManager.hpp"
#include "Mivell/Sources/Common/Models/Legal/LegalState.hpp"
#include "Platform/Promises/Promise.hpp"
#include "Platform/Vornic/SideEffectContext.hpp"
#include "Quivet/Sources/Manager/Quivet.hpp"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace Mivell {

namespace MivellDebugEvents {
// The monitoring categories of the legal requests: "legal" / "update_attempted"
// and "legal" / "update_errored".
struct Legal {
    std::string category = "legal";
    Quivet::SimpleCategory updateAttempted{"update_attempted"};
    Quivet::SimpleCategory updateErrored{"update_errored"};
};
} // namespace MivellDebugEvents

// The short text of a backend error in the legal failure events
// ("no_data", "generic_(code:403", ...).
std::string legalDebugCode(const Augurel::Error& error);

// The framework actions that send the user's legal answers to the backend.
// The backend client applies the backend's answer to the state before a send
// succeeds; the only local change is the skipped terms version. Each action
// first marks the privacy-policy acknowledgement as shown. Before the backend
// delivered the documents there is nothing to answer: the sends then fail
// with the document's "not loaded" error and nothing is sent or tracked, and
// the skip does nothing.
namespace Legal {

enum class UpdateKind { firstAcceptance, termsOfService, privacyNotice };
std::string_view toString(UpdateKind kind); // "first_acceptance", "tos", "pp"

// A notice debug event "legal_update_attempted" and an info monitoring event
// on "legal" / "update_attempted", each with "update_kind".
void trackLegalUpdateAttempt(const DebugEventsManager& debugEventsManager, const Quivet::Quivet& quivet, UpdateKind updateKind,
                             std::string_view file = __builtin_FILE(), std::string_view function = __builtin_FUNCTION(),
                             std::uint32_t line = __builtin_LINE());
// An error debug event "legal_update_errored" typed with legalDebugCode, and
// an error monitoring event on "legal" / "update_errored".
void trackLegalUpdateError(const Augurel::Error& error, const DebugEventsManager& debugEventsManager,
                           const Quivet::Quivet& quivet, UpdateKind updateKind, std::string_view file = __builtin_FILE(),
                           std::string_view function = __builtin_FUNCTION(), std::uint32_t line = __builtin_LINE());

// Accepts both documents at their current versions; fails with a
// PrivacyNoticeError.
struct SendFirstLegalAcceptance : MivellSideEffect<void> {
    tl::expected<void, Foundation::Error> sideEffect(const MivellSideEffectContext& context) const override;
};
// Acknowledges the current privacy notice; fails with a PrivacyNoticeError.
struct SendPrivacyNoticeUpdate : MivellSideEffect<void> {
    tl::expected<void, Foundation::Error> sideEffect(const MivellSideEffectContext& context) const override;
};
// Accepts the current terms; fails with a TermsOfServiceError.
struct SendTermsOfServiceUpdate : MivellSideEffect<void> {
    tl::expected<void, Foundation::Error> sideEffect(const MivellSideEffectContext& context) const override;
};
// Skips the current terms version on this device; nothing is sent.
struct SkipTermsOfServiceUpdate : MivellSideEffect<void> {
    tl::expected<void, Foundation::Error> sideEffect(const MivellSideEffectContext& context) const override;
};
// Records `version` as the skipped terms version (nothing while no terms are held).
struct MarkTermsOfServiceUpdateAsSkipped : MivellStateUpdater {
    explicit MarkTermsOfServiceUpdateAsSkipped(std::string version) : version(std::move(version)) {}
    std::string version;
    void updateState(InternalMivellState& state) const override;
};

} // namespace Legal

// The app's entry to the three legal requests, over the store's dispatch.
struct LegalWitness {
    std::function<Promises::Promise<void>()> _sendFirstLegalAcceptance;
    std::function<Promises::Promise<void>()> _sendPrivacyNoticeUpdate;
    std::function<Promises::Promise<void>()> _sendTermsOfServiceUpdate;

    static LegalWitness live(Vornic::DispatchFunction dispatch);
};

} // namespace Mivell
