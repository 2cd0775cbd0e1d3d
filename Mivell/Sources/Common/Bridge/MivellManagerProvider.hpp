#pragma once

#include <memory>

namespace Tavlo {
class TavloManager;
}
namespace Quivet {
struct Quivet;
}

namespace Mivell {

struct AugurelEnvironment;
class AnyMivellConfigurations;
class MivellDependencies;
struct DebugEventsManager;

// The framework manager as framework code holds it.
class MivellManager {
public:
    virtual ~MivellManager() = default;
};

// The manager with the services the framework's own actions reach. Every
// reader but tavlo() has a default that stops the program: a manager made for
// one component's use answers only what that component reads.
class InternalMivellManager : public MivellManager {
public:
    // The event-tracking client.
    virtual std::shared_ptr<Tavlo::TavloManager> tavlo() const = 0;
    // What the backend client reads; a manager without one stops the program.
    virtual std::shared_ptr<const AugurelEnvironment> augurelEnvironment() const;
    // The app's configuration and dependencies, as given to start.
    virtual const AnyMivellConfigurations& configurations() const;
    virtual const MivellDependencies& dependencies() const;
    // The monitoring client scoped to the framework's category root.
    virtual Quivet::Quivet quivet() const;
    // The debug-event tracker over the tracking client.
    virtual DebugEventsManager debugEvents() const;
};

// What gives framework code the framework manager: the store's dependencies.
class MivellManagerProvider {
public:
    virtual ~MivellManagerProvider() = default;
    virtual std::shared_ptr<MivellManager> mivellManager() const = 0;
};

} // namespace Mivell
