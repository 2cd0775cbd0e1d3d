/*
 * Tests reachability against the real machine and against made-up network states. The real
 * readings are compared with what the ip command prints, and with a fresh network namespace in a
 * child process; these tests are skipped where the command or the namespace is not available. The
 * other tests inject an interface source, so the expected status follows from the data alone.
 * Listener calls go to the main queue, so the listener test drains that queue before it looks at
 * what was heard.
 */
#include "Platform/SystemConfiguration/NetworkReachabilityManager.hpp"

#include "Tools/TestSupport/MainQueuePump.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <sstream>

#include <sched.h>

namespace {

using namespace SystemConfiguration;
using Status = NetworkReachabilityStatus;
using Type = NetworkReachabilityStatus::ConnectionType;

// The lines a command prints (the test's view of the machine, independent of
// the layer's own reading).
std::vector<std::string> commandLines(const std::string& command) {
    std::vector<std::string> lines;
    // A stream from popen must be closed with pclose, which the deleter does on every return;
    // unique_ptr does not call it for a null stream.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) return lines;
    char buffer[4096];
    while (fgets(buffer, sizeof buffer, pipe.get())) lines.emplace_back(buffer);
    return lines;
}

// "dev <name>" of each default route that `ip` lists.
std::set<std::string> defaultRouteDevices() {
    std::set<std::string> devices;
    // Each family is asked for separately. The set merges a device that has a default route in
    // both, just as the layer names it once.
    for (const char* family : {"-4", "-6"})
        for (const auto& line : commandLines(std::string("ip -o ") + family + " route show default 2>/dev/null")) {
            std::istringstream words(line);
            std::string word;
            // The name is the word that follows "dev": a line "default via ... dev eth0 metric
            // 100" gives eth0.
            while (words >> word)
                if (word == "dev" && words >> word) devices.insert(word);
        }
    return devices;
}

TEST(Reachability, ReportsThisMachinesNetwork) {
    if (std::system("command -v ip >/dev/null 2>&1") != 0) GTEST_SKIP() << "no ip command to compare with";
    auto state = currentNetworkState();

    std::set<std::string> names;
    for (const auto& line : commandLines("ip -o link show")) {
        // "2: eth0: <...>" or "3: veth0@if2: <...>"
        auto start = line.find(": ") + 2;
        // The name starts after the first ": " and ends at the next colon or at sign. In "2: eth0:
        // <...>" it runs from 3 to 7 and gives eth0; in "3: veth0@if2: <...>" it stops at 8 and
        // gives veth0 without its peer.
        auto end = line.find_first_of(":@", start);
        names.insert(line.substr(start, end - start));
    }
    std::set<std::string> seen;
    for (const auto& interface : state.interfaces) seen.insert(interface.name);
    // The command also lists interfaces that have no address, so this checks that the layer does
    // not lose those. Sets are compared because the two orders may differ.
    EXPECT_EQ(seen, names);
    auto loopback = std::find_if(state.interfaces.begin(), state.interfaces.end(),
                                 [](const NetworkInterface& i) { return i.loopback; });
    ASSERT_NE(loopback, state.interfaces.end());
    EXPECT_EQ(loopback->name, "lo");

    EXPECT_EQ(std::set<std::string>(state.defaultRouteInterfaces.begin(), state.defaultRouteInterfaces.end()),
              defaultRouteDevices());
    auto manager = NetworkReachabilityManager::make();
    ASSERT_TRUE(manager);
    // The manager reads the network again here, so this expects the network to stay the same since
    // the snapshot above.
    EXPECT_EQ(manager->status(), NetworkReachabilityStatus::fromFlags(reachabilityFlags(state, std::nullopt)));
    EXPECT_NE(manager->status(), Status::unknown());
}

// A network namespace of its own has only a loopback interface that is down
// and no route: nothing is reachable, not even localhost.
TEST(Reachability, AMachineWithoutNetworkIsNotReachable) {
    // Tries such a namespace in a separate process first, so a system that does not allow it skips
    // the test and does not fail it.
    if (std::system("unshare -rn true >/dev/null 2>&1") != 0) GTEST_SKIP() << "network namespaces are not available";
    // Calling unshare changes the network of the calling process, so it happens in the child
    // process that EXPECT_EXIT makes, and the other tests keep the machine's network. Exit code 2
    // means the namespace could not be made, 1 a wrong status and 0 success.
    EXPECT_EXIT(
        {
            if (unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) std::_Exit(2);
            auto general = NetworkReachabilityManager::make();
            auto local = NetworkReachabilityManager::make("localhost");
            bool ok = general->status() == Status::notReachable() && local->status() == Status::notReachable();
            std::_Exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

NetworkInterface interface(std::string name, bool up = true, bool loopback = false, bool address = true) {
    // One argument sets both up and running, and an address is an IPv4 one, so the cases built
    // with this helper do not tell those apart.
    return {std::move(name), up, up, loopback, address, false};
}

TEST(Reachability, StatusFromInterfacesAndDefaultRoutes) {
    struct Case {
        const char* name;
        NetworkState state;
        std::optional<std::string> host;
        Status status;
    };
    const auto lo = interface("lo", true, true);
    // The wired case meets all the conditions; the ones that follow take away the route, the up
    // state or the address, one at a time. Where wired wins, wwan0 comes first in the list, so the
    // result cannot come from the order of the routes.
    for (const auto& c : std::initializer_list<Case>{
             {"no interfaces", {}, std::nullopt, Status::notReachable()},
             {"wired default route", {{lo, interface("eth0")}, {"eth0"}}, std::nullopt, Status::reachable(Type::ethernetOrWiFi)},
             {"interface without a default route", {{lo, interface("eth0")}, {}}, std::nullopt, Status::notReachable()},
             {"route on an interface that is down", {{lo, interface("eth0", false)}, {"eth0"}}, std::nullopt, Status::notReachable()},
             {"route on an interface without address", {{lo, interface("eth0", true, false, false)}, {"eth0"}}, std::nullopt,
              Status::notReachable()},
             {"route through the loopback", {{lo}, {"lo"}}, std::nullopt, Status::notReachable()},
             {"mobile data only", {{lo, interface("wwan0")}, {"wwan0"}}, std::nullopt, Status::reachable(Type::cellular)},
             {"wired wins over mobile data", {{lo, interface("wwan0"), interface("wlan0")}, {"wwan0", "wlan0"}}, std::nullopt,
              Status::reachable(Type::ethernetOrWiFi)},
             {"a host follows the network", {{lo, interface("eth0")}, {"eth0"}}, "example.org", Status::reachable(Type::ethernetOrWiFi)},
             {"localhost needs only the loopback", {{lo}, {}}, "localhost", Status::reachable(Type::ethernetOrWiFi)},
             {"localhost with the loopback down", {{interface("lo", false, true)}, {}}, "127.0.0.1", Status::notReachable()},
         }) {
        // The source holds its own copy of the state, so nothing of the real machine enters the
        // result.
        auto manager = NetworkReachabilityManager::make(c.host, [state = c.state] { return state; });
        ASSERT_TRUE(manager) << c.name;
        EXPECT_EQ(manager->status(), c.status) << c.name;
        EXPECT_EQ(manager->isReachable(), c.status.kind == Status::Kind::reachable) << c.name;
        EXPECT_EQ(manager->isReachableOnCellular(), c.status == Status::reachable(Type::cellular)) << c.name;
    }
    // An empty name gives no manager, unlike an absent host, which stands for the network in
    // general.
    EXPECT_EQ(NetworkReachabilityManager::make(""), nullptr);
}

TEST(Reachability, ListenersHearTheCurrentStatusAndEachChange) {
    // The state is shared with the source, so a change made here is what the manager reads next.
    auto state = std::make_shared<NetworkState>(NetworkState{{interface("lo", true, true), interface("eth0")}, {"eth0"}});
    auto manager = NetworkReachabilityManager::make(std::nullopt, [state] { return *state; });
    std::vector<Status> heard;
    ASSERT_TRUE(manager->startListening(Dispatch::DispatchQueue::main(), [&](Status s) { heard.push_back(s); }));
    // Starting only queues the first status; the listener hears it when the main queue runs.
    TestSupport::drainMainQueue();
    EXPECT_EQ(heard, std::vector{Status::reachable(Type::ethernetOrWiFi)});

    state->defaultRouteInterfaces.clear(); // the cable is pulled
    manager->checkForChanges();
    // The call before has already stored the new flags, so this one finds no difference and queues
    // nothing.
    manager->checkForChanges(); // nothing new
    TestSupport::drainMainQueue();
    EXPECT_EQ(heard, (std::vector{Status::reachable(Type::ethernetOrWiFi), Status::notReachable()}));

    manager->stopListening();
    state->defaultRouteInterfaces = {"eth0"};
    // Without a queue the check returns before it compares anything, so the restored route is not
    // reported. The direct query at the end still reads the source and sees it.
    manager->checkForChanges();
    TestSupport::drainMainQueue();
    EXPECT_EQ(heard.size(), 2u);
    EXPECT_TRUE(manager->isReachableOnEthernetOrWiFi());
}

} // namespace
