/*
 * Supplies fixed inputs and recording doubles for the tests of the Augurel requests and their
 * Kestrin signatures. The configuration builders replace clock, device, identifiers and versions
 * with constants, so a request built from them can be compared with values worked out in advance.
 * Expected signatures come from direct OpenSSL calls, independent of the signing code under test.
 * The two recording clients stand where the tracking and monitoring clients would and keep what
 * they are given, so that a test can read it back after the code under test has run.
 */
#pragma once

#include "Mivell/Sources/Common/Networking/Augurel/RequestFactory.hpp"
#include "Quivet/Sources/Manager/Quivet.hpp"
#include "Tavlo/Sources/Core/TavloManager.hpp"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cstdio>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace AugurelTests {

// A set-up answer as the backend sends it.
inline constexpr const char* recordedSetup = R"({
  "settings": {
    "soft_trigger_factor": 3,
    "hard_trigger_factor": 1,
    "max_requests_per_version": 2,
    "min_time_between_requests": 86400,
    "review_skip_survey": false,
    "review_show_native_prompt_chance": 0.25,
    "__terms_of_service_version__": "2023-01",
    "__terms_of_service_url__": "https://zave.test/legal/terms",
    "__terms_of_service_effective_date__": "2023-01-15T00:00:00Z",
    "__privacy_policy_version__": "7",
    "__privacy_policy_url__": "https://zave.test/legal/privacy",
    "tavlo_technical_events": ["AppOpened", "SessionStarted"],
    "tavlo_profiling_only_events": ["AdShown"],
    "__is_testflight__": false,
    "__is_baseline__": true,
    "__experiments__": {"onboarding_v2": 1, "paywall": 0},
    "__min_required_build_version__": "2.10.3",
    "__encryption_algorithm__": "RSA-AES",
    "__encryption_key_id__": "key-9",
    "__encryption_public_key__": "MIIBIjANBgkq",
    "skan_strategy": "skan3",
    "instagram_url": "https://instagram.test/zave",
    "recommended_onboarding_duration": "15",
    "reminders_available": true,
    "rebrand_courses_to_challenges": false,
    "user_tracking_popup_enabled": true,
    "user_tracking_popup_position": "after_tos",
    "is_tracking_consent_enabled": true,
    "privacy_banner_close_button_alpha": 0.6,
    "unrelated_key": {"ignored": true}
  },
  "me": {
    "unique_id": "user-42",
    "is_quillferner": true,
    "privacy_notice": {"last_acknowledged_version": "6"},
    "terms_of_service": {"last_accepted_version": null}
  },
  "legal_notifications": {"to_notify_privacy_policy": true, "to_notify_terms_of_service": false}
})";

// A dummy signing key for tests only.
inline constexpr const char* testKey = "dummy-test-signing-key";

// HMAC of `text` under `key`, in lower-case hexadecimal, straight from OpenSSL.
inline std::string opensslHMAC(const std::string& key, const std::string& text, const EVP_MD* digest = EVP_sha512()) {
    // Sized for the largest digest OpenSSL has, so one buffer serves SHA-512 with 64 bytes and
    // SHA-256 with 32. HMAC stores the real count in `length`, and the loop must stop there
    // because the rest of the array is uninitialised.
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(digest, key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(text.data()), text.size(),
         mac, &length);
    std::string hex;
    // Two hexadecimal digits and the terminating zero that snprintf writes. The %02x format keeps
    // the leading zero, so byte 0x0a gives "0a" and each byte takes exactly two characters.
    char digits[3];
    for (unsigned int i = 0; i < length; ++i) {
        std::snprintf(digits, sizeof digits, "%02x", mac[i]);
        hex += digits;
    }
    return hex;
}

// Gives the form a request body has inside the signed message: "{}" becomes "7b7d", and an empty
// string stays empty.
inline std::string hexOf(const std::string& bytes) {
    std::string hex;
    char digits[3];
    // Reading each byte as unsigned char matters where char is signed: 0xE2 would otherwise widen
    // to a negative int and print as ffffffe2, of which the buffer would keep only "ff".
    for (unsigned char byte : bytes) {
        std::snprintf(digits, sizeof digits, "%02x", byte);
        hex += digits;
    }
    return hex;
}

// The parse result is dereferenced unchecked, so pass only text that parses as a URL.
inline Foundation::URL url(const std::string& text) { return *Foundation::URL::string(text); }

inline const Foundation::UUID& vendorID() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid for closures that run later.
    static const Foundation::UUID id = *Foundation::UUID::uuidString("0A1B2C3D-4E5F-4061-8293-A4B5C6D7E8F9");
    return id;
}
inline const Foundation::UUID& advertisingID() {
    static const Foundation::UUID id = *Foundation::UUID::uuidString("11111111-2222-4333-8444-555555555555");
    return id;
}

// A phone that answers the same every time.
inline Mivell::Augurel::RequestConfiguration fakeConfiguration(bool trackingAuthorized = true,
                                                               const std::string& base = "https://backend.test") {
    Mivell::Augurel::RequestConfiguration c;
    auto bundle = Foundation::Bundle::withInfoDictionary(
        "/nonexistent", Foundation::PropertyListDictionary{{"CFBundleVersion", std::string("321")},
                                                           {"CFBundleShortVersionString", std::string("4.5.6")}});
    c.varnet = std::make_shared<Varnet::Varnet>(bundle);
    c.varnet->setEnvironment(Varnet::Varnet::Environment::appStore);
    c.qfxID = "qfx-test";
    // The flag is captured by value because the closure outlives this call. It changes only the
    // authorisation answer; the identifier closure returns the same UUID either way.
    c.adsIdentifierManager = {[] { return advertisingID(); }, [trackingAuthorized] { return trackingAuthorized; }};
    c.device = {[] { return std::string("17.2"); }, [] { return std::string("iOS"); },
                [] { return std::string("iPhone14,2"); }, [] { return std::string("iPhone"); },
                [] { return std::optional<Foundation::UUID>(vendorID()); }};
    c.locale = Foundation::Locale("it_IT");
    c.service = ::Netrove::Service(url(base), {});
    c.userDefaultsID = "ud-1";
    c.keychainID = "kc-2";
    c.keychainUserDefaultsID = "kcud-3";
    c.notBackuppableKeychainFileID = "nb-4";
    c.installedBeforeTavlo = true;
    return c;
}

// 2021-03-04T05:06:07.891Z
inline Foundation::Date fixedDate() { return Foundation::Date::timeIntervalSince1970(1614834367.891); }

// One call of the hook that fakeKestrin installs. An absent body stays distinct from an empty one.
struct SignatureReport {
    int statusCode;
    std::optional<Foundation::Data> body;
};

// The hook holds its own share of the vector, so the test can go on reading it while the
// configuration is copied about. With a null pointer the reports are dropped.
inline Mivell::Kestrin::RequestConfiguration fakeKestrin(std::shared_ptr<std::vector<SignatureReport>> reports = nullptr) {
    return {testKey, [] { return fixedDate(); },
            [reports](int status, const std::optional<Foundation::Data>& body) {
                if (reports) reports->push_back({status, body});
            }};
}

inline Mivell::Augurel::RequestFactory fakeFactory(bool trackingAuthorized = true) {
    return {fakeConfiguration(trackingAuthorized), fakeKestrin()};
}

// A tracking client that records its debug events.
struct RecordingTavlo final : Tavlo::TavloNoop {
    struct DebugEvent {
        Tavlo::Tavlo::Severity severity;
        std::string message, category;
        std::optional<std::string> domain, code, type, description;
        Tavlo::TavloDictionary info;
        std::string function;
    };
    std::vector<DebugEvent> debugEvents;
    // Guards the four vectors below it; each override that appends to one of them takes this lock
    // first.
    std::mutex eventListsMutex;
    std::vector<std::set<std::string>> technicalEvents;
    std::vector<std::set<std::string>> profilingOnlyEvents;
    std::vector<Tavlo::TavloDictionary> userInfoUpdates;
    std::vector<std::pair<std::string, Tavlo::TavloDictionary>> userActions;

    void trackDebugEvent(const Tavlo::DebugEventReport& report) override {
        // The order must follow the members of DebugEvent. Domain, code, type and description
        // share one type, so swapping two of them would still compile and record them under the
        // wrong names.
        debugEvents.push_back({report.severity, report.message, report.category, report.domain, report.code, report.type,
                               report.description, report.info, report.function});
    }

    void updateUserInfo(const Tavlo::TavloDictionary& info) override {
        std::lock_guard lock(eventListsMutex);
        userInfoUpdates.push_back(info);
    }
    void trackUserAction(const std::string& name, const Tavlo::TavloDictionary& data) override {
        std::lock_guard lock(eventListsMutex);
        userActions.emplace_back(name, data);
    }
    void addTechnicalEvents(const std::set<std::string>& names) override {
        std::lock_guard lock(eventListsMutex);
        technicalEvents.push_back(names);
    }
    void addProfilingOnlyEvents(const std::set<std::string>& names) override {
        std::lock_guard lock(eventListsMutex);
        profilingOnlyEvents.push_back(names);
    }
};

// A monitoring client that records what it is asked to track.
struct RecordingMonitoring {
    struct Tracked {
        Quivet::DebugEvent event;
        std::string function;
    };
    // Shared so that clients handed out by value write into the same vector the test reads.
    std::shared_ptr<std::vector<Tracked>> tracked = std::make_shared<std::vector<Tracked>>();
    Quivet::Quivet client() const {
        // The closure captures this copy and not `this`, so a client stays usable after the
        // recorder itself is gone.
        auto sink = tracked;
        auto quivet = Quivet::Quivet::noop();
        // Only tracking is replaced; the rest of the client stays the no-op one. The function name
        // arrives as a view and is copied into a string, since the record is read after the call
        // has returned.
        quivet.track = Quivet::TrackOperation(
            [sink](const Quivet::DebugEvent& event, std::string_view, std::string_view function, std::uint32_t) {
                sink->push_back({event, std::string(function)});
            });
        return quivet;
    }
};

} // namespace AugurelTests
