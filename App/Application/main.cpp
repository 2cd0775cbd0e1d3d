// The executable: its launch (App/Application/Launch.hpp) checks the
// arguments and the settings, then plays the phone for the app delegate until
// SIGINT or SIGTERM. The ten frameworks are load-time dependencies resolved
// through $ORIGIN/Frameworks.
#include "App/Application/Launch.hpp"

int main(int argc, char** argv) { return Launch::run(argc, argv); }
