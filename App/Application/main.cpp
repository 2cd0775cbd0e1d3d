// The executable: checks the sandbox and the settings, then plays the phone
// for the app delegate until SIGINT or SIGTERM, after which the app saves
// what it holds, it is written out and the program ends with 0. The ten
// frameworks are load-time dependencies resolved through $ORIGIN/Frameworks.
#include "App/Application/AppDelegate.hpp"
#include "App/Application/AppSettings.hpp"
#include "App/Application/LaunchArguments.hpp"
#include "Platform/AVFoundation/AVFoundation.hpp"
#include "Platform/Foundation/System/Bundle.hpp"
#include "Platform/Foundation/System/UserDefaults.hpp"
#include "Platform/Runtime/Sandbox.hpp"
#include "Platform/UIKit/DeviceScreenServer.hpp"
#include "Varnet/Sources/Varnet.hpp"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <utility>

namespace {
constexpr const char* mediaClockRateVariable = "ZAVE_MEDIA_CLOCK_RATE";
} // namespace

int main(int argc, char** argv) {
    const Varnet::Varnet varnet(Foundation::Bundle::main());
    LaunchArguments arguments;
    if (auto status = LaunchArguments::answer(argc, argv, varnet, std::cout, std::cerr, &arguments)) return *status;

    // Media play in real time, or that many times faster when
    // ZAVE_MEDIA_CLOCK_RATE names a rate; the app's own timers stay real.
    double mediaClockRate = 1;
    if (const char* text = std::getenv(mediaClockRateVariable); text && *text) {
        auto rate = AVFoundation::AVEngineDriver::clockRate(text);
        if (!rate) {
            std::cerr << "Zave: " << mediaClockRateVariable << " must be a positive number (1 plays media in real time), not \""
                      << text << "\".\n";
            return 1;
        }
        mediaClockRate = *rate;
    }

    // The sandbox must be usable before anything reads or writes settings:
    // an unusable one ends the program here, non-zero, with its path and why.
    if (auto problem = Runtime::Sandbox::check()) {
        std::cerr << problem->message() << '\n';
        return 1;
    }
    auto bundle = AppSettings::bundleWithSettingsFile(Foundation::Bundle::main(), AppSettings::processEnvironment());
    if (!bundle) {
        std::cerr << "Zave: " << bundle.error() << '\n';
        return 1;
    }
    Foundation::Bundle::setMain(*bundle);
    auto settings = AppSettings::read((*bundle)->infoDictionary().value_or(Foundation::PropertyListDictionary{}),
                                      AppSettings::processEnvironment());
    if (!settings) {
        std::cerr << "Zave: " << settings.error()
                  << "\nscripts/run starts the local services and points the app at them.\n";
        return 1;
    }

    // Nothing else moves the media engine's clock here.
    AVFoundation::AVEngineDriver::followRealTime(true, 0.1, mediaClockRate);
    auto delegate = std::make_shared<AppDelegate>();
    const int status = arguments.action == LaunchArguments::Action::screen
                           ? UIKit::runWithDeviceScreen([delegate] { return delegate; }, arguments.port)
                           : UIKit::runUntilStopped([delegate] { return delegate; });
    // The app has saved what it holds; it is written out here and the
    // program ends as the system ends an app, without the exit-time teardown
    // of the libraries: requests still under way on the network and work
    // threads would otherwise run into objects already destroyed.
    delegate->flushPersistentStore();
    Foundation::UserDefaults::resetShared();
    std::fflush(nullptr);
    std::_Exit(status);
}
