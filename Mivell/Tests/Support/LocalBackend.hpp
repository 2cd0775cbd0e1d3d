#pragma once

// The framework's backend client pointed at the local services over loopback
// HTTPS, for tests that run the client against the real backend stand-in.
#include "Mivell/Sources/Components/Augurel/AugurelEnvironment.hpp"
#include "Mivell/Tests/Augurel/AugurelTestSupport.hpp"
#include "Netrove/Sources/Core/Netrove.hpp"
#include "Netrove/Sources/Core/SessionRequestExecutor.hpp"
#include "Tools/LocalServices/LocalServices.hpp"

#include <filesystem>
#include <memory>
#include <string>

namespace LocalBackend {

// Sessions that also trust the local services' test CA (verification stays on).
struct TrustingSessions : ::Netrove::SessionFactory {
    std::filesystem::path caFile;
    std::shared_ptr<HTTPClient::Session> makeSession() const override {
        Foundation::URLSessionConfiguration configuration;
        configuration.additionalTrustedCAFile = caFile;
        return HTTPClient::Session::make(configuration);
    }
};

// The local services of this test program, started once, signing with the
// test key for the phone of AugurelTests::fakeConfiguration.
inline LocalServices::Services& services() {
    static std::unique_ptr<LocalServices::Services> shared = [] {
        LocalServices::Options options;
        options.kestrinKey = AugurelTests::testKey;
        options.qfxID = "qfx-test";
        return LocalServices::Services::start(options);
    }();
    return *shared;
}

// A started request manager whose sessions trust `caFile`.
inline std::shared_ptr<::Netrove::Netrove> trustingNetrove(const std::filesystem::path& caFile) {
    TrustingSessions sessions;
    sessions.caFile = caFile;
    auto netrove = ::Netrove::Netrove::make();
    netrove->start({std::make_shared<::Netrove::SessionRequestExecutor>(sessions), [] { return Foundation::Date(); }});
    return netrove;
}

// Points `environment` at the local backend as the phone of
// AugurelTests::fakeConfiguration with the keychain id `keychainID`; answers
// that phone.
inline Mivell::Augurel::RequestConfiguration connect(Mivell::AugurelEnvironment& environment, const std::string& keychainID) {
    const auto backend = services().baseURL(LocalServices::Service::backend);
    environment.netrove = trustingNetrove(services().caFile());
    const auto phone = AugurelTests::fakeConfiguration(true, backend);
    environment.augurel.productionBackendURL = AugurelTests::url(backend);
    environment.augurel.kestrinKey = AugurelTests::testKey;
    environment.qfxID = phone.qfxID;
    environment.varnet = phone.varnet;
    environment.device = phone.device;
    environment.adsIdentifierManager = phone.adsIdentifierManager;
    environment.locale = [locale = phone.locale] { return locale; };
    environment.identifiers = [keychainID] { return Mivell::InstallIdentifiers{"ud-1", keychainID, "kcud-3", "nb-4"}; };
    return phone;
}

} // namespace LocalBackend
