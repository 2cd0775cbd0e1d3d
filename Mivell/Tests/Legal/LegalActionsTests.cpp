/*
 * Dispatches the legal actions to a store connected to the local backend service and checks where
 * their effects show: in the legal state, in the requests the backend received, and in the debug
 * and monitoring events. The fixture resets the service and connects the manager's environment
 * before it makes the store. Most tests then load the documents through a backend call, dispatch
 * an action, and wait with settled before they look at the state. The closing test needs no store
 * and fixes the debug text for backend errors.
 */
#include "Mivell/Sources/Components/Augurel/AugurelNetroveImpl.hpp"
#include "Mivell/Sources/Components/Legal/LegalDispatchables.hpp"
#include "Mivell/Tests/Augurel/AugurelTestSupport.hpp"
#include "Mivell/Tests/Legal/LegalTestSupport.hpp"
#include "Mivell/Tests/Support/LocalBackend.hpp"
#include "Platform/Foundation/Coding/JSONSerialization.hpp"
#include "Tools/LocalServices/LocalServices.hpp"

#include <algorithm>

#include <gtest/gtest.h>

using namespace LegalTests;
namespace Augurel = Mivell::Augurel;
using Mivell::Models::Legal::PrivacyNoticeError;
using Mivell::Models::Legal::TermsOfServiceError;
using LocalServices::Service;

namespace {

using LocalBackend::services;

// Runs one call of the backend client (a set-up, a staff tool) as the app would.
struct CallBackend : Mivell::MivellSideEffect<void> {
    std::function<tl::expected<void, Augurel::Error>(const Mivell::AugurelNetroveImpl&)> call;
    explicit CallBackend(decltype(call) call) : call(std::move(call)) {}
    // Builds the client from the context of this very dispatch, so the call runs with the store's
    // own dependencies. Both failure paths end in a Foundation::Error: the one from making the
    // client is passed on, and the one from the call is converted with asError.
    tl::expected<void, Foundation::Error> sideEffect(const Mivell::MivellSideEffectContext& context) const override {
        auto client = Mivell::AugurelNetroveImpl::make(context);
        if (!client) return tl::unexpected(client.error());
        auto done = call(*client);
        if (!done) return tl::unexpected(done.error().asError());
        return {};
    }
};

class LegalActions : public testing::Test {
protected:
    void SetUp() override {
        // The tests share these services, so the reset comes first; checks on the received
        // requests count from here.
        services().reset(true);
        // Taken by reference, so the changes below reach the environment that the manager hands to
        // the store's side effects.
        auto& environment = *manager->environment;
        LocalBackend::connect(environment, "kc-legal");
        environment.monitoring = monitoring.client();
        store = makeStore(manager);
    }

    // The documents as the backend delivers them, both updates due.
    void loadOutdatedDocuments() {
        // The set-up has to come first, because it puts the documents into the state; the two
        // calls after it make the backend's versions newer. Each call is awaited before the next
        // is dispatched, which keeps that order. The closing checks make sure that both updates
        // are due before a test builds on them.
        ASSERT_TRUE(settled(store->dispatch(CallBackend([](const auto& c) { return c.anySetup(); }))));
        ASSERT_TRUE(settled(store->dispatch(CallBackend([](const auto& c) { return c.outdateTermsOfService(); }))));
        ASSERT_TRUE(settled(store->dispatch(CallBackend([](const auto& c) { return c.outdatePrivacyNotice(); }))));
        ASSERT_TRUE(legal().shouldShowTermsOfServiceUpdate());
        ASSERT_TRUE(legal().shouldShowPrivacyNoticeUpdate());
    }

    // Refers into the store's current state, so call it again after a dispatch instead of keeping
    // the reference. A test that needs the earlier value takes a copy, as the refused-send test
    // does.
    const Mivell::LegalState& legal() { return store->getState()->mivell.legal(); }
    // Keeps the requests whose path starts with "/v2/users/" (rfind from position 0 matches only
    // at the start) and drops the set-up, so what is left comes from the legal actions.
    std::vector<LocalServices::Received> legalRequests() {
        std::vector<LocalServices::Received> seen;
        for (auto& r : services().received(Service::backend))
            if (r.path.rfind("/v2/users/", 0) == 0 && r.path != "/v2/users/setup") seen.push_back(r);
        return seen;
    }
    // Joins each message with its update kind, giving for example "legal_update_attempted tos".
    // The lookup uses at, so an event without "update_kind" makes the test fail instead of being
    // passed over.
    std::vector<std::string> debugMessages() {
        std::vector<std::string> messages;
        for (const auto& e : manager->recording->debugEvents) messages.push_back(e.message + " " + *e.info.at("update_kind").toJSONValue().stringValue());
        return messages;
    }
    // Reduces each monitoring event to its category path, such as {"legal", "update_attempted"},
    // in the order of tracking.
    std::vector<std::vector<std::string>> monitoringPaths() {
        std::vector<std::vector<std::string>> paths;
        for (const auto& t : *monitoring.tracked) paths.push_back(t.event.categories);
        return paths;
    }

    std::shared_ptr<TestManager> manager = std::make_shared<TestManager>();
    AugurelTests::RecordingMonitoring monitoring;
    // Declared last and so destroyed first, before the manager and the monitoring recorder that
    // its side effects use.
    std::unique_ptr<Store> store;
};

} // namespace

TEST_F(LegalActions, TermsAndNoticeAcceptedTogetherTakeTheBackendsAnswer) {
    loadOutdatedDocuments();
    // Copied before anything is sent, so the later checks compare with the versions that were on
    // offer at that time.
    const std::string termsVersion = legal().termsOfService->remoteVersion, noticeVersion = legal().privacyNotice->remoteVersion;
    // The live witness gets nothing but a dispatch function, so its two sends run through the same
    // store as directly dispatched actions.
    auto witness = Mivell::LegalWitness::live([this](Vornic::DispatchablePtr action) { return store->dispatch(std::move(action)); });
    // Both sends are started before either is awaited, so they may overlap and finish in either
    // order. The checks below therefore do not rely on an order.
    auto notice = witness._sendPrivacyNoticeUpdate();
    auto terms = witness._sendTermsOfServiceUpdate();
    ASSERT_TRUE(settled(notice));
    ASSERT_TRUE(settled(terms));

    EXPECT_FALSE(legal().shouldShowTermsOfServiceUpdate());
    EXPECT_FALSE(legal().shouldShowPrivacyNoticeUpdate());
    EXPECT_EQ(legal().termsOfService->lastAcceptedVersion, termsVersion);
    EXPECT_EQ(legal().privacyNotice->lastAcknowledgedVersion, noticeVersion);
    // This session flag is also what turns off shouldShowPrivacyPolicyUpdate in the consent
    // checks.
    EXPECT_TRUE(legal().trackingConsent.hasShownPPAckInCurrentSession);

    using AnyJSON = Foundation::AnyJSON;
    // Keyed by path, so the comparison holds whichever request arrived first.
    std::map<std::string, AnyJSON> bodies;
    for (const auto& r : legalRequests()) bodies[r.path] = *Foundation::JSONSerialization::jsonObject(std::string_view(r.body));
    EXPECT_EQ(bodies, (std::map<std::string, AnyJSON>{
                          {"/v2/users/privacy_notice", AnyJSON(AnyJSON::Object{{"version", noticeVersion}})},
                          {"/v2/users/terms_of_service", AnyJSON(AnyJSON::Object{{"version", termsVersion}, {"accepted", true}})}}));
    auto messages = debugMessages();
    // Sorted because the two attempts can be recorded in either order; the monitoring paths below
    // are equal to each other and need no sorting.
    std::sort(messages.begin(), messages.end());
    EXPECT_EQ(messages, (std::vector<std::string>{"legal_update_attempted pp", "legal_update_attempted tos"}));
    EXPECT_EQ(monitoringPaths(), (std::vector<std::vector<std::string>>{{"legal", "update_attempted"}, {"legal", "update_attempted"}}));
}

TEST_F(LegalActions, TheFirstAcceptanceAnswersBothDocuments) {
    ASSERT_TRUE(settled(store->dispatch(CallBackend([](const auto& c) { return c.anySetup(); }))));
    // Confirms that the set-up leaves the terms unaccepted, so the version found afterwards must
    // come from the action.
    ASSERT_EQ(legal().termsOfService->lastAcceptedVersion, std::nullopt);
    ASSERT_TRUE(settled(store->dispatch(Mivell::Legal::SendFirstLegalAcceptance())));
    EXPECT_EQ(legal().termsOfService->lastAcceptedVersion, legal().termsOfService->remoteVersion);
    EXPECT_EQ(legal().privacyNotice->lastAcknowledgedVersion, legal().privacyNotice->remoteVersion);
    const auto requests = legalRequests();
    // A single request to the combined path updates both documents; two separate sends would fail
    // here.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].path, "/v2/users/legal");
    EXPECT_EQ(debugMessages(), (std::vector<std::string>{"legal_update_attempted first_acceptance"}));
}

TEST_F(LegalActions, ARefusedSendGivesTheDocumentsErrorAndLeavesTheDocuments) {
    loadOutdatedDocuments();
    // A copy, not a reference, so it still holds the documents as they were before the refused
    // send.
    const auto before = legal();
    // The refusal carries 403 both as the HTTP status and as the error code in its body; it comes
    // back as a generic backend error, whose code shows up in the event type below.
    LocalServices::Fault refused;
    refused.status = 403;
    refused.body = R"({"message": "Nope", "error_code": 403})";
    services().injectFault(Service::backend, "/v2/users/terms_of_service", refused);
    // The first acceptance uses its own path, so it needs its own fault for the second half of
    // this test.
    services().injectFault(Service::backend, "/v2/users/legal", refused);

    auto terms = settled(store->dispatch(Mivell::Legal::SendTermsOfServiceUpdate()));
    ASSERT_FALSE(terms);
    const auto* termsError = TermsOfServiceError::from(terms.error());
    ASSERT_NE(termsError, nullptr) << terms.error().localizedDescription();
    EXPECT_EQ(termsError->kind, TermsOfServiceError::Case::backendTOSUpdateFailed);
    // The cause is a backend error, not an HTTP client error, so nothing is added to the base code
    // 11000.
    EXPECT_EQ(termsError->trackingCode(), 11000);
    ASSERT_TRUE(termsError->cause);
    // The backend's error stays reachable as the cause, so a caller can still tell why the send
    // failed.
    EXPECT_EQ(Augurel::Error::from(*termsError->cause)->kind(), Augurel::Error::Case::generic);
    EXPECT_EQ(*legal().termsOfService, *before.termsOfService);
    EXPECT_EQ(*legal().privacyNotice, *before.privacyNotice);

    const auto& events = manager->recording->debugEvents;
    // The attempt is recorded before the request is answered, so a refused send leaves two events:
    // the attempt, then the error.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].message, "legal_update_attempted");
    EXPECT_EQ(events[0].category, "Mivell - Legal");
    EXPECT_EQ(events[1].message, "legal_update_errored");
    EXPECT_EQ(events[1].type, "generic_(code:403");
    EXPECT_EQ(events[1].domain, "Mivell.Augurel.Error");
    EXPECT_EQ(events[1].info.at("update_kind"), Tavlo::TavloValue("tos"));
    EXPECT_EQ(events[1].info.at("error_type"), Tavlo::TavloValue("Error"));
    ASSERT_EQ(monitoring.tracked->size(), 2u);
    EXPECT_EQ((*monitoring.tracked)[1].event.categories, (std::vector<std::string>{"legal", "update_errored"}));
    EXPECT_EQ((*monitoring.tracked)[1].event.severity, Quivet::DebugEvent::Severity::error);

    // The first acceptance covers both documents, yet its failure is reported as the notice's
    // error, with the notice's base code 21000.
    auto first = settled(store->dispatch(Mivell::Legal::SendFirstLegalAcceptance()));
    ASSERT_FALSE(first);
    const auto* noticeError = PrivacyNoticeError::from(first.error());
    ASSERT_NE(noticeError, nullptr);
    EXPECT_EQ(noticeError->trackingCode(), 21000);
    // The recorder still holds the events of the refused terms update, so the newest one is read
    // from the end.
    EXPECT_EQ(manager->recording->debugEvents.back().info.at("update_kind"), Tavlo::TavloValue("first_acceptance"));
}

// No set-up call runs here, so the state holds neither document. The three sends must fail with
// documentsNotLoaded, while the two skip actions succeed and change nothing.
TEST_F(LegalActions, BeforeTheDocumentsArriveNothingIsSentAndTheSkipDoesNothing) {
    struct Case {
        const char* name;
        // Held through the common pointer type, so three different action types fit in one table.
        Vornic::DispatchablePtr action;
        bool notice; // the failure is the notice's error (else the terms')
    };
    const Case cases[] = {
        {"first acceptance", std::make_shared<Mivell::Legal::SendFirstLegalAcceptance>(), true},
        {"notice update", std::make_shared<Mivell::Legal::SendPrivacyNoticeUpdate>(), true},
        {"terms update", std::make_shared<Mivell::Legal::SendTermsOfServiceUpdate>(), false},
    };
    for (const auto& c : cases) {
        auto result = settled(store->dispatch(c.action));
        ASSERT_FALSE(result) << c.name;
        // The error type is checked before the kind is read, because from gives a null pointer
        // when the error is of the other document's type.
        if (c.notice) {
            ASSERT_NE(PrivacyNoticeError::from(result.error()), nullptr) << c.name;
            EXPECT_EQ(PrivacyNoticeError::from(result.error())->kind, PrivacyNoticeError::Case::documentsNotLoaded);
        } else {
            ASSERT_NE(TermsOfServiceError::from(result.error()), nullptr) << c.name;
            EXPECT_EQ(TermsOfServiceError::from(result.error())->kind, TermsOfServiceError::Case::documentsNotLoaded);
        }
    }
    EXPECT_TRUE(settled(store->dispatch(Mivell::Legal::SkipTermsOfServiceUpdate())));
    EXPECT_TRUE(settled(store->dispatch(Mivell::Legal::MarkTermsOfServiceUpdateAsSkipped("9"))));
    EXPECT_TRUE(legal().termsOfService.isNotPresent());
    // The sends stop before the backend is reached, and before an attempt is recorded too, so an
    // "attempted" event means the documents were there.
    EXPECT_TRUE(services().received(Service::backend).empty());
    EXPECT_TRUE(manager->recording->debugEvents.empty());
    EXPECT_TRUE(monitoring.tracked->empty());
}

TEST_F(LegalActions, SkippingStoresTheVersionLocally) {
    loadOutdatedDocuments();
    // Loading the documents has already caused requests, so the count is taken here and compared
    // after the skip.
    const std::size_t requestsBefore = services().received(Service::backend).size();
    ASSERT_TRUE(settled(store->dispatch(Mivell::Legal::SkipTermsOfServiceUpdate())));
    // The plain skip takes no version: it stores the current remote version as the skipped one,
    // which ends the update prompt.
    EXPECT_EQ(legal().termsOfService->lastSkippedVersion, legal().termsOfService->remoteVersion);
    EXPECT_FALSE(legal().shouldShowTermsOfServiceUpdate());
    EXPECT_EQ(services().received(Service::backend).size(), requestsBefore);
    EXPECT_TRUE(manager->recording->debugEvents.empty());

    // Marking replaces the skipped version stored just before. A skip silences only the version it
    // names, so with "9" stored and a different remote version the update is due again.
    ASSERT_TRUE(settled(store->dispatch(Mivell::Legal::MarkTermsOfServiceUpdateAsSkipped("9"))));
    EXPECT_EQ(legal().termsOfService->lastSkippedVersion, "9");
    EXPECT_TRUE(legal().shouldShowTermsOfServiceUpdate()) << "another version was skipped";
    // Delivers the documents once more, to show that the backend's data does not overwrite a
    // version that is kept only locally.
    ASSERT_TRUE(settled(store->dispatch(CallBackend([](const auto& c) { return c.anySetup(); }))));
    EXPECT_EQ(legal().termsOfService->lastSkippedVersion, "9") << "a refresh keeps the skipped version";
}

TEST(LegalDebugCode, EveryBackendErrorHasItsText) {
    using Case = Augurel::Error::Case;
    // Errors that carry a number put it into the text, sign included: 403 and -7. The message and
    // description texts do not appear in it.
    EXPECT_EQ(Mivell::legalDebugCode(Augurel::Error::generic(403, "m", std::nullopt, {})), "generic_(code:403");
    EXPECT_EQ(Mivell::legalDebugCode(Augurel::Error::unknown("d", -7)), "unknown_error_(code:-7");
    EXPECT_EQ(Mivell::legalDebugCode(Augurel::Error::noData("d", std::nullopt)), "no_data");
    EXPECT_EQ(Mivell::legalDebugCode(Augurel::Error::decodingFailed("d")), "decoding_failed");
    EXPECT_EQ(Mivell::legalDebugCode(Augurel::Error::malformedErrorMessage({})), "malformed_error_message");
    // The texts cannot be derived from the case names: headerMissing gives "missing_header", and
    // kestrinMalformedKestrinRequest names kestrin only once. Each pair is therefore written out.
    const std::pair<Case, const char*> simple[] = {
        {Case::kestrinSignatureMismatch, "kestrin_signature_mismatch"},
        {Case::kestrinRepeatedTimestamp, "kestrin_repeated_timestamp"},
        {Case::kestrinTimestampTooSkewed, "kestrin_timestamp_too_skewed"},
        {Case::kestrinMalformedRequestID, "kestrin_malformed_request_ID"},
        {Case::kestrinInvalidProtocolException, "kestrin_invalid_protocol_exception"},
        {Case::kestrinMalformedKestrinRequest, "kestrin_malformed_request"},
        {Case::privacyNoticeConsentMalformed, "privacy_notice_consent_malformed"},
        {Case::privacyNoticeIsAtLeast16Malformed, "privacy_notice_at_least_16_malformed"},
        {Case::legalVersionMalformed, "legal_version_malformed"},
        {Case::headerMissing, "missing_header"},
        {Case::headerInvalid, "invalid_header"},
        {Case::headerWrongType, "wrong_header_type"},
        {Case::headerInconsistency, "header_inconsistency"},
        {Case::deviceNotFound, "device_not_found"},
        {Case::deviceInvalidPlatform, "invalid_device_platform"},
        {Case::ltvNotSupported, "ltv_not_supported"},
    };
    for (const auto& [kind, text] : simple) EXPECT_EQ(Mivell::legalDebugCode(Augurel::Error::simple(kind)), text) << text;
}
