#pragma once

#include "App/Application/AppSettings.hpp"
#include "Platform/Runtime/Settings.hpp"

#include <tl/expected.hpp>

#include <string>

// The executable's launch in steps: the arguments, the settings of the
// environment and of the bundle (each checked before anything runs), then the
// phone until SIGINT or SIGTERM.
namespace Launch {

// What the launch reads before the app starts.
struct Settings {
    // Media play in real time, or `environment.mediaClockRate` times faster;
    // the app's own timers stay real.
    Runtime::Settings::Environment environment;
    AppSettings app;
};

// Reads the environment through `lookup`, checks the sandbox, lays the
// settings file over the main bundle and reads the app's settings; installs
// the environment record and the bundle for the process. The error is the
// text the program ends with.
tl::expected<Settings, std::string> readSettings(const Runtime::Settings::Lookup& lookup);

// The whole program: the exit status of an answer to the arguments or of a
// wrong setting; otherwise the app runs until stopped and the process ends
// with the runner's status without the exit-time teardown.
int run(int argc, char** argv);

} // namespace Launch
