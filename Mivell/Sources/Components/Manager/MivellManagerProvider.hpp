#pragma once

#include <memory>

namespace Tavlo {
class TavloManager;
}

namespace Mivell {

struct AugurelEnvironment;

// The framework manager as framework code holds it.
class MivellManager {
public:
    virtual ~MivellManager() = default;
};

// The manager with the services the framework's own actions reach.
class InternalMivellManager : public MivellManager {
public:
    // The event-tracking client.
    virtual std::shared_ptr<Tavlo::TavloManager> tavlo() const = 0;
    // What the backend client reads; a manager without one stops the program.
    virtual std::shared_ptr<const AugurelEnvironment> augurelEnvironment() const;
};

// What gives framework code the framework manager: the store's dependencies.
class MivellManagerProvider {
public:
    virtual ~MivellManagerProvider() = default;
    virtual std::shared_ptr<MivellManager> mivellManager() const = 0;
};

} // namespace Mivell
