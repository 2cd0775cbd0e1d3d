#include "App/Application/Launch.hpp"

#include "App/Application/AppDelegate.hpp"
#include "App/Application/LaunchArguments.hpp"
#include "Mornel/Sources/JSON/JSONValue.hpp"
#include "Platform/AVFoundation/AVFoundation.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Foundation/System/Bundle.hpp"
#include "Platform/Foundation/System/FileManager.hpp"
#include "Platform/Foundation/System/UserDefaults.hpp"
#include "Platform/PhoneEmulator/DeviceScreenServer.hpp"
#include "Platform/Runtime/FreeHeap.hpp"
#include "Platform/Runtime/Sandbox.hpp"
#include "Platform/UIKit/Text/TextLayout.hpp"
#include "Varnet/Sources/Varnet.hpp"

#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace Launch {

tl::expected<Settings, std::string> readSettings(const Runtime::Settings::Lookup& lookup) {
    auto environment = Runtime::Settings::Environment::read(lookup);
    for (const auto& problem : environment.problems)
        if (problem.stopsLaunch) return tl::unexpected("Zave: " + problem.message);
    Runtime::Settings::install(environment);
    // The sandbox must be usable before anything reads or writes settings.
    if (auto problem = Runtime::Sandbox::check()) return tl::unexpected(problem->message());
    // The other refused values are logged now, once, each with what is used instead.
    (void)Runtime::Settings::environment();
    auto bundle = AppSettings::bundleWithSettingsFile(Foundation::Bundle::main(), lookup);
    if (!bundle) return tl::unexpected("Zave: " + bundle.error());
    Foundation::Bundle::setMain(*bundle);
    auto app = AppSettings::read((*bundle)->infoDictionary().value_or(Foundation::PropertyListDictionary{}), lookup);
    if (!app)
        return tl::unexpected("Zave: " + app.error() +
                              "\nscripts/run starts the local services and points the app at them.");
    return Settings{std::move(environment), std::move(*app)};
}

int run(int argc, char** argv) {
    // Before any thread starts: pictures are decoded on threads that come and
    // go, and each would leave the most it used in an arena of its own.
    Runtime::FreeHeap::limitArenas(4);
    // Pictures and downloads of a megabyte or more come and go through a class.
    Runtime::FreeHeap::fixMappedBlocksFrom(std::size_t{1} << 20);
    LaunchArguments arguments;
    {
        const Varnet::Varnet varnet(Foundation::Bundle::main());
        if (auto status = LaunchArguments::answer(argc, argv, varnet, std::cout, std::cerr, &arguments)) return *status;
    }
    auto settings = readSettings(Runtime::Settings::processEnvironment());
    if (!settings) {
        std::cerr << settings.error() << '\n';
        return 1;
    }
    // The first screen's layout measures text: the faces are read meanwhile.
    UIKit::TextLayout::prepareInBackground();
    // So are the host's time zone and the dates' formats (ICU's calendar,
    // number and zone data, read once): the event tracking's start on this
    // thread and the stored events' queue on another need them first.
    Dispatch::DispatchQueue::global(Dispatch::DispatchQoS::userInitiated).async([] {
        (void)Foundation::TimeZone::current();
        for (auto format : Mornel::JSONValue::allDateFormats) (void)Mornel::JSONValue::formatter(format);
    });
    // Nothing else moves the media engine's clock here.
    AVFoundation::AVEngineDriver::followRealTime(true, 0.1, settings->environment.mediaClockRate);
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
    // What the system's stores replaced reaches the disk before the end.
    (void)Foundation::FileManager::flushBackgroundWrites();
    std::fflush(nullptr);
    std::_Exit(status);
}

} // namespace Launch
