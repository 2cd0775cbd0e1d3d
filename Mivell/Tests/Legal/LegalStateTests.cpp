/*
 * Checks what the legal state stores as JSON and reads back, when it reports an update of the
 * terms or the privacy notice as due, and what its equality takes in. Two further tests cover the
 * body sent with the first acceptance and the tracking codes of the two document errors. The state
 * tests build documents with the helpers from the support header or decode them from JSON text,
 * then query the state directly; no store or backend takes part.
 */
#include "Mivell/Sources/Common/Networking/Augurel/AugurelError.hpp"
#include "Mivell/Sources/Common/Models/Legal/LegalState.hpp"
#include "Mivell/Tests/Legal/LegalTestSupport.hpp"
#include "Platform/Foundation/Coding/JSONDecoder.hpp"
#include "Platform/Foundation/Coding/JSONEncoder.hpp"
#include "Platform/Foundation/Coding/JSONSerialization.hpp"
#include "Platform/HTTPClient/ClientError.hpp"

#include <gtest/gtest.h>

using namespace LegalTests;
using Mivell::LegalState;
using Mivell::Models::Legal::PrivacyNoticeError;
using Mivell::Models::Legal::TermsOfServiceError;
using AnyJSON = Foundation::AnyJSON;

namespace {

// Encodes the state and parses the bytes again, so tests compare JSON values and not the order of
// keys. The check is an EXPECT because ASSERT works only in functions that return void.
AnyJSON encoded(const LegalState& state) {
    auto data = Foundation::JSONEncoder().encode(state);
    EXPECT_TRUE(data);
    return *Foundation::JSONSerialization::jsonObject(*data);
}

// Gives back the decoder's result as it is, so a test can read the error's kind and path.
Foundation::Decoded<LegalState> decoded(const std::string& json) {
    return Foundation::JSONDecoder().decode<LegalState>(std::string_view(json));
}

} // namespace

TEST(LegalState, StoresOnlyTheDocumentsAndReadsThemBack) {
    LegalState fresh;
    // An unset document is written as null and its key is kept. Decoding refuses a state without
    // the key, so leaving it out would make a fresh state unreadable.
    EXPECT_EQ(encoded(fresh), AnyJSON(AnyJSON::Object{{"termsOfService", AnyJSON()}, {"privacyNotice", AnyJSON()}}));

    LegalState held;
    held.termsOfService = terms("3", std::nullopt, true);
    held.privacyNotice = notice("5", "4", true);
    // The consent state gets a tracker and a set flag, so that finding the default after reading
    // back proves it was not stored.
    held.trackingConsent.trackers.push_back({Mivell::TrackingConsentState::TrackerInfo{"analytics.x", "X",
                                             Mivell::TrackingConsentState::TrackerCategory::analytics, "d", "r"},
                                            {},
                                            Mivell::TrackingConsentState::TrackerConsent::accepted});
    held.trackingConsent.hasShownPPAckInCurrentSession = true;
    const AnyJSON json = encoded(held);
    const auto& termsObject = *json.objectValue()->at("termsOfService").objectValue();
    EXPECT_EQ(termsObject.count("lastAcceptedVersion"), 0u) << "an absent version is left out";
    EXPECT_EQ(termsObject.count("lastSkippedVersion"), 0u);
    // The consent state is left out of the JSON altogether, not written as null.
    EXPECT_EQ(json.objectValue()->count("trackingConsent"), 0u);

    // Goes through JSON text, the form in which a stored state would be read again.
    auto back = Foundation::JSONDecoder().decode<LegalState>(*Foundation::JSONSerialization::string(json));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back->termsOfService, *held.termsOfService);
    EXPECT_EQ(*back->privacyNotice, *held.privacyNotice);
    EXPECT_EQ(back->trackingConsent, Mivell::TrackingConsentState()) << "the consent state is rebuilt in every process";
}

TEST(LegalState, DecodingNeedsBothKeysAndEachDocumentsAddressAndVersion) {
    struct Case {
        const char* name;
        std::string json;
        bool decodes;
    };
    // Both top-level keys must be there, though null is allowed. Within a document only the
    // address and the version are required; unknown keys are passed over.
    const Case cases[] = {
        {"both null", R"({"termsOfService": null, "privacyNotice": null})", true},
        {"notice key missing", R"({"termsOfService": null})", false},
        {"terms with only address and version",
         R"({"termsOfService": {"remoteURL": "https://l.test/t", "remoteVersion": "2"}, "privacyNotice": null})", true},
        {"terms without version", R"({"termsOfService": {"remoteURL": "https://l.test/t"}, "privacyNotice": null})", false},
        {"notice without address", R"({"termsOfService": null, "privacyNotice": {"remoteVersion": "2"}})", false},
        {"unknown keys ignored", R"({"termsOfService": null, "privacyNotice": null, "other": 1})", true},
    };
    for (const auto& c : cases) EXPECT_EQ(decoded(c.json).has_value(), c.decodes) << c.name;

    // Picks the "only address and version" row by its index, so that row has to stay third when
    // rows are added or moved.
    auto minimal = decoded(cases[2].json);
    ASSERT_TRUE(minimal);
    const auto& t = *minimal->termsOfService;
    // A missing date reads as the distant past and not as an error; the other left-out members
    // read as nullopt or false.
    EXPECT_EQ(t.remoteEffectiveDate, Foundation::Date::distantPast());
    EXPECT_EQ(t.lastAcceptedVersion, std::nullopt);
    EXPECT_FALSE(t.shouldNotifyNewVersion);
    EXPECT_EQ(t.lastSkippedVersion, std::nullopt);
    EXPECT_TRUE(minimal->privacyNotice.isNotPresent());
}

TEST(LegalState, DocumentsReadPresentFlagsAndDatesAndRefuseWrongTypes) {
    // Covers the optional members with values in place, plus an explicit null for the notice's
    // flag.
    auto full = decoded(R"({"termsOfService": {"remoteURL": "https://l.test/t", "remoteVersion": "2",
                                               "remoteEffectiveDate": 100, "shouldNotifyNewVersion": true,
                                               "lastSkippedVersion": "1"},
                            "privacyNotice": {"remoteURL": "https://l.test/p", "remoteVersion": "4",
                                              "lastAcknowledgedVersion": "3", "shouldNotifyNewVersion": null}})");
    ASSERT_TRUE(full);
    const auto& t = *full->termsOfService;
    // A JSON number is read as seconds since the reference date, not since 1970, so 100 must not
    // be compared with a 1970-based date.
    EXPECT_EQ(t.remoteEffectiveDate, Foundation::Date::timeIntervalSinceReferenceDate(100));
    EXPECT_TRUE(t.shouldNotifyNewVersion);
    EXPECT_EQ(t.lastSkippedVersion, std::optional<std::string>("1"));
    const auto& n = *full->privacyNotice;
    EXPECT_EQ(n.lastAcknowledgedVersion, std::optional<std::string>("3"));
    EXPECT_FALSE(n.shouldNotifyNewVersion) << "null reads as not to notify";

    using Key = Foundation::CodingKey;
    struct Case {
        std::string json;
        // The keys from the outermost inwards, ending at the member with the wrong type.
        Foundation::CodingPath path;
    };
    // A member that may be absent must still have the right type when present: "yes" is not turned
    // into true, nor "today" into a date.
    const Case cases[] = {
        {R"({"termsOfService": {"remoteURL": "https://l.test/t", "remoteVersion": "2", "shouldNotifyNewVersion": "yes"},
             "privacyNotice": null})",
         {Key::key("termsOfService"), Key::key("shouldNotifyNewVersion")}},
        {R"({"termsOfService": {"remoteURL": "https://l.test/t", "remoteVersion": "2", "remoteEffectiveDate": "today"},
             "privacyNotice": null})",
         {Key::key("termsOfService"), Key::key("remoteEffectiveDate")}},
        {R"({"termsOfService": null,
             "privacyNotice": {"remoteURL": "https://l.test/p", "remoteVersion": "4", "shouldNotifyNewVersion": "no"}})",
         {Key::key("privacyNotice"), Key::key("shouldNotifyNewVersion")}},
    };
    for (const auto& c : cases) {
        auto read = decoded(c.json);
        // Stops at a row that decodes after all, since there would be no error to read below.
        ASSERT_FALSE(read) << c.json;
        EXPECT_EQ(read.error().kind, Foundation::DecodingError::Kind::typeMismatch) << c.json;
        EXPECT_EQ(read.error().codingPath, c.path) << c.json;
    }
}

TEST(LegalState, UpdateChecksFollowTheDocuments) {
    struct TermsCase {
        const char* name;
        std::optional<Mivell::Models::Legal::TermsOfService> terms;
        bool shown;
    };
    // The terms update is due when the document is set, wants to notify, and its remote version
    // equals neither the accepted nor the skipped one. With remote "3", accepted "2" and skipped
    // "2" it is due; with skipped "3" it is not. Versions are compared as text, so "3.0" differs
    // from "3".
    const TermsCase termsCases[] = {
        {"unset", std::nullopt, false},
        {"new version, to notify", terms("3", "2", true), true},
        {"skipped the current version", terms("3", "2", true, "3"), false},
        {"skipped an older version", terms("3", "2", true, "2"), true},
        {"not to notify", terms("3", "2", false), false},
        {"already accepted", terms("3", "3", true), false},
        {"never accepted", terms("3", std::nullopt, true), true},
        {"versions are texts, not numbers", terms("3.0", "3", true), true},
    };
    for (const auto& c : termsCases) {
        LegalState state;
        // Without terms in the row the document stays unset, which must read as no update and not
        // fail.
        if (c.terms) state.termsOfService = *c.terms;
        EXPECT_EQ(state.shouldShowTermsOfServiceUpdate(), c.shown) << c.name;
        // The other document is never set in this loop, so its check must stay false whatever the
        // terms hold.
        EXPECT_FALSE(state.shouldShowPrivacyNoticeUpdate()) << c.name;
    }

    struct NoticeCase {
        const char* name;
        Mivell::Models::Legal::PrivacyNotice notice;
        bool shown;
    };
    // The notice follows the same rule without a skipped version: remote "5" with acknowledged "4"
    // is due, while "5" with "5" is not. A notice that was never acknowledged still needs the
    // notify flag.
    const NoticeCase noticeCases[] = {
        {"never acknowledged, to notify", notice("5", std::nullopt, true), true},
        {"never acknowledged, not to notify", notice("5", std::nullopt, false), false},
        {"acknowledged", notice("5", "5", true), false},
        {"older acknowledged", notice("5", "4", true), true},
    };
    for (const auto& c : noticeCases) {
        LegalState state;
        state.privacyNotice = c.notice;
        EXPECT_EQ(state.shouldShowPrivacyNoticeUpdate(), c.shown) << c.name;
        EXPECT_FALSE(state.shouldShowTermsOfServiceUpdate()) << c.name;
    }
}

TEST(LegalState, EqualityCoversTheConsentFlag) {
    LegalState a, b;
    EXPECT_EQ(a, b);
    // The flag is not stored in the JSON, yet it counts for equality, so two states that encode
    // alike can still be unequal.
    b.trackingConsent.hasShownPPAckInCurrentSession = true;
    EXPECT_NE(a, b);
    LegalState c;
    c.termsOfService = terms("1", std::nullopt, false);
    EXPECT_NE(a, c) << "an unset document differs from a set one";
}

TEST(LegalModels, FirstAcceptanceBodyNamesBothVersionsAsTexts) {
    // The two versions are positional and both texts, so the compiler would not notice a swap: the
    // first is the notice's, the second the terms'. The different values "5" and "7" make a swap
    // show up here.
    const Mivell::Models::Legal::FirstAcceptance body{"5", "7"};
    using Object = Mornel::JSONValue::Object;
    EXPECT_EQ(body.parameters(), Mornel::JSONValue(Object{{"privacy_policy", Mornel::JSONValue(Object{{"version", "5"}})},
                                                          {"terms_of_service", Mornel::JSONValue(Object{{"version", "7"}})}}));
}

// The base code is 11000 for the terms and 21000 for the notice, and an HTTP client error as the
// cause adds its kind. A timeout adds 5, giving 11005 and 21005; a backend error or no cause adds
// nothing. Hence documentsNotLoaded and a failed notice update with a backend cause share the code
// 21000.
TEST(LegalModels, TrackingCodesAddTheHTTPClientKind) {
    const auto backend = Mivell::Augurel::Error::simple(Mivell::Augurel::Error::Case::deviceNotFound).asError();
    const auto timeout = HTTPClient::makeClientError(HTTPClient::ClientError::Kind::timedOut, "slow");
    EXPECT_EQ(TermsOfServiceError::backendTOSUpdateFailed(std::nullopt).trackingCode(), 11000);
    EXPECT_EQ(TermsOfServiceError::backendTOSUpdateFailed(backend).trackingCode(), 11000);
    EXPECT_EQ(TermsOfServiceError::backendTOSUpdateFailed(timeout).trackingCode(), 11005);
    EXPECT_EQ(PrivacyNoticeError::backendPNUpdateFailed(backend).trackingCode(), 21000);
    EXPECT_EQ(PrivacyNoticeError::backendPNUpdateFailed(timeout).trackingCode(), 21005);
    EXPECT_EQ(PrivacyNoticeError::documentsNotLoaded().trackingCode(), 21000);

    // Turning the error into the general type and back keeps its cause, and the cause can itself
    // be unwrapped to the backend error.
    const auto error = PrivacyNoticeError::backendPNUpdateFailed(backend).asError();
    const auto* typed = PrivacyNoticeError::from(error);
    ASSERT_NE(typed, nullptr);
    ASSERT_TRUE(typed->cause);
    EXPECT_EQ(Mivell::Augurel::Error::from(*typed->cause)->kind(), Mivell::Augurel::Error::Case::deviceNotFound);
    // An error of one document is not taken for the other's, which lets callers try both types in
    // turn.
    EXPECT_EQ(TermsOfServiceError::from(error), nullptr);
}
