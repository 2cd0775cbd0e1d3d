// Starts the four local services on free loopback ports, writes the settings
// the app is pointed at, and runs until interrupted. The content service also
// serves the deployments' media (stream playlists, pictures, sounds). Without
// --deployment it publishes the standard sample content on the content port
// of the run before where it can (see below):
//   zave-local-services --settings-dir DIR [--kestrin-key-file FILE] [--state-file FILE]
//                       [--qfx-id ID] [--monitoring-app-id ID] [--no-staff] [--max-skew-ms N]
//                       [--deployment ID[:LANG,LANG...]]... [--fault SERVICE:PATH:KIND[:STATUS[:DELAY_MS]]]...
// The signing key comes from --kestrin-key-file or ZAVE_KESTRIN_KEY; without
// either a random key is made for this run. It is written only to
// DIR/Info.json (mode 0600), never printed.
#include "Tools/LocalServices/LocalServices.hpp"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>

namespace {

int usage(const char* program) {
    std::fprintf(stderr,
                 "usage: %s --settings-dir DIR [--kestrin-key-file FILE] [--state-file FILE] [--qfx-id ID]\n"
                 "          [--monitoring-app-id ID] [--no-staff] [--max-skew-ms N]\n"
                 "          [--deployment ID[:LANG,...]]... [--fault SERVICE:PATH:KIND[:STATUS[:DELAY_MS]]]...\n"
                 "  SERVICE: backend, content, tracking, monitoring\n"
                 "  KIND: status, delay, malformed, truncated, drop, html\n",
                 program);
    return 2;
}

std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::stringstream stream(text);
    for (std::string part; std::getline(stream, part, separator);) parts.push_back(part);
    return parts;
}

std::string randomKey() {
    std::random_device device;
    static const char digits[] = "0123456789abcdef";
    std::string key;
    for (int i = 0; i < 64; ++i) key.push_back(digits[device() % 16]);
    return key;
}

} // namespace

int main(int argc, char** argv) {
    LocalServices::Options options;
    std::filesystem::path settingsFolder;
    std::vector<LocalServices::Deployment> deployments;
    std::vector<std::tuple<LocalServices::Service, std::string, LocalServices::Fault>> faults;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::exit(usage(argv[0]));
            }
            return argv[++i];
        };
        if (argument == "--settings-dir") {
            settingsFolder = value();
        } else if (argument == "--kestrin-key-file") {
            std::ifstream file(value());
            std::getline(file, options.kestrinKey);
            if (options.kestrinKey.empty()) {
                std::fprintf(stderr, "the key file is empty or unreadable\n");
                return 2;
            }
        } else if (argument == "--state-file") {
            options.stateFile = value();
        } else if (argument == "--qfx-id") {
            options.qfxID = value();
        } else if (argument == "--monitoring-app-id") {
            options.monitoringAppID = value();
        } else if (argument == "--no-staff") {
            options.newUsersAreStaff = false;
        } else if (argument == "--max-skew-ms") {
            options.maxClockSkew = std::chrono::milliseconds(std::strtoll(value().c_str(), nullptr, 10));
        } else if (argument == "--deployment") {
            auto parts = split(value(), ':');
            LocalServices::Deployment deployment;
            deployment.id = std::strtoll(parts.at(0).c_str(), nullptr, 10);
            deployment.content.seed += static_cast<std::uint64_t>(deployment.id);
            if (parts.size() > 1) deployment.languages = split(parts[1], ',');
            deployments.push_back(deployment);
        } else if (argument == "--fault") {
            auto parts = split(value(), ':');
            if (parts.size() < 3) return usage(argv[0]);
            auto service = LocalServices::serviceFromString(parts[0]);
            auto kind = LocalServices::faultKindFromString(parts[2]);
            if (!service || !kind) return usage(argv[0]);
            LocalServices::Fault fault;
            fault.kind = *kind;
            if (fault.kind == LocalServices::Fault::Kind::htmlErrorPage) fault.status = 502;
            if (parts.size() > 3) fault.status = std::atoi(parts[3].c_str());
            if (parts.size() > 4) fault.delay = std::chrono::milliseconds(std::atoll(parts[4].c_str()));
            faults.emplace_back(*service, parts[1], fault);
        } else {
            return usage(argv[0]);
        }
    }
    if (settingsFolder.empty()) return usage(argv[0]);
    if (options.kestrinKey.empty())
        if (const char* key = std::getenv("ZAVE_KESTRIN_KEY")) options.kestrinKey = key;
    if (options.kestrinKey.empty()) options.kestrinKey = randomKey();
    // The media addresses name the content service's port. A run takes the
    // port of the run before (recorded in the settings folder), so that an app
    // that kept that run's content still finds its media; when the port cannot
    // be had, the sample content is published again under a newer deployment
    // id (the start time in seconds), which such an app then downloads.
    const auto mediaRecord = settingsFolder / "media-host.txt";
    int lastPort = 0;
    std::int64_t lastDeployment = 0;
    {
        std::ifstream record(mediaRecord);
        if (!(record >> lastPort >> lastDeployment)) lastPort = 0, lastDeployment = 0;
    }
    const std::int64_t now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    const bool ownDeployment = deployments.empty();
    if (ownDeployment) {
        LocalServices::Deployment current;
        current.id = lastDeployment > 0 ? lastDeployment : now;
        deployments.push_back(current);
        options.contentPort = lastPort;
    }
    options.deployments = deployments;
    // The app fetches the deployments' playlists and pictures from the content service.
    options.serveMedia = true;

    // Block the stop signals before the listeners start their threads, so
    // that only sigwait below receives them.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    auto services = LocalServices::Services::start(options);
    if (!services) {
        std::fprintf(stderr, "the services could not start\n");
        return 1;
    }
    for (const auto& [service, path, fault] : faults) services->injectFault(service, path, fault);
    std::int64_t published = options.deployments.back().id;
    const std::string content = services->baseURL(LocalServices::Service::content);
    const int port = std::atoi(content.substr(content.rfind(':') + 1).c_str());
    if (ownDeployment && port != lastPort && lastDeployment > 0) {
        LocalServices::Deployment moved;
        moved.id = std::max(now, lastDeployment + 1);
        services->addDeployment(moved, true);
        published = moved.id;
    }
    // The published documents are made before the settings that let an app
    // start are written, and the pictures while the app starts.
    services->prepareContent();
    if (!services->writeSettings(settingsFolder)) {
        std::fprintf(stderr, "cannot write the settings to %s\n", settingsFolder.c_str());
        return 1;
    }
    if (ownDeployment) {
        std::ofstream record(mediaRecord, std::ios::trunc);
        record << port << " " << published << "\n";
    }
    using LocalServices::Service;
    std::cout << "backend     " << services->baseURL(Service::backend) << "\n"
              << "content     " << services->baseURL(Service::content) << "\n"
              << "media       " << services->mediaBaseURL(published) << "\n"
              << "tracking    " << services->trackingEventsURL() << "\n"
              << "monitoring  " << services->monitoringEventsURL() << "\n"
              << "control     " << services->controlURL() << "\n"
              << "settings    " << (settingsFolder / "Info.json").string() << "\n"
              << "environment " << (settingsFolder / "services.env").string() << std::endl;
    int received = 0;
    sigwait(&signals, &received);
    return 0;
}
