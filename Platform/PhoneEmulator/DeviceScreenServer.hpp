#pragma once

#include "Platform/PhoneEmulator/Runner.hpp"

#include <functional>
#include <memory>

namespace UIKit {

// The device screen page: serves, on 127.0.0.1 only, a page that shows the
// key window of `runner` at the phone's size, refreshed when it changes, and
// turns clicks, drags and typing into touches and text, with buttons for
// shake, a memory warning, background and foreground. For test harnesses, GET
// /element?name=X gives the centre and size of the first visible view whose
// accessibility identifier (else text) is X and that a touch at its centre
// would reach (Driver::reachable), as {"x":…,"y":…,"width":…,"height":…}
// (404 when none is on screen or each is covered). Requests naming another host are refused,
// and actions must come from the page itself. The runner has to run in real
// time on the main thread (Runner::run or runUntil) for requests to be served.
class DeviceScreenServer {
public:
    // Listens on `port` (0: any free port).
    DeviceScreenServer(Runner& runner, int port);
    ~DeviceScreenServer();
    DeviceScreenServer(const DeviceScreenServer&) = delete;
    DeviceScreenServer& operator=(const DeviceScreenServer&) = delete;

    // The port listened on; 0 when the port could not be bound.
    int port() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Plays the phone for the delegate in real time with the device screen page
// on 127.0.0.1:`port` (its address printed on standard output) until SIGINT
// or SIGTERM; then the app goes to the background and is told it terminates,
// so that it saves what it holds, and 0 is given (2 when the port cannot be
// bound, with a message on standard error; 1 when the launch fails).
int runWithDeviceScreen(const std::function<std::shared_ptr<UIApplicationDelegate>()>& makeDelegate, int port);
// The same without the page.
int runUntilStopped(const std::function<std::shared_ptr<UIApplicationDelegate>()>& makeDelegate);

} // namespace UIKit
