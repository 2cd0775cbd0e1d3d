#pragma once

#include "Mivell/Sources/Common/Configurations/MivellConfigurations.hpp"
#include "Mornel/Sources/Core/LateInit.hpp"
#include "Platform/Foundation/Coding/JSONSerialization.hpp"
#include "Platform/Vornic/SideEffectContext.hpp"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace AnalyticsKit {
class App;
}

namespace Mivell {

class MivellManager;
class MivellDependencies;

namespace Models::ThirdParties {
// What every outside service is given when it starts.
struct Dependencies {
    std::shared_ptr<const AnyMivellConfigurations> mivellConfigurations;
    std::shared_ptr<MivellDependencies> mivellDependencies;
    std::shared_ptr<MivellManager> mivellManager;
};
} // namespace Models::ThirdParties

// An outside service the framework starts; compared by identity.
class ThirdPartyServiceManager {
public:
    virtual ~ThirdPartyServiceManager() = default;
    virtual void start(const Models::ThirdParties::Dependencies& dependencies) = 0;
};

class MivellThirdPartiesManager {
public:
    virtual ~MivellThirdPartiesManager() = default;
};

// Keeps the started outside services, in the configured order.
class ThirdPartiesManager final : public MivellThirdPartiesManager {
public:
    // Starts each enabled service in order, one after the other, then keeps them.
    void setup(const std::vector<Models::ThirdParties::ServiceKind>& enabledServices,
               const Models::ThirdParties::Dependencies& dependencies);
    const std::vector<std::shared_ptr<ThirdPartyServiceManager>>& serviceManagers() const { return *serviceManagers_; }

private:
    Mornel::LateInit<std::vector<std::shared_ptr<ThirdPartyServiceManager>>> serviceManagers_;
};

class MivellAnalyticsKitApp {
public:
    virtual ~MivellAnalyticsKitApp() = default;
};

// Configures the outside analytics kit unless the app already did, and keeps its app.
class AnalyticsKitServiceManager final : public ThirdPartyServiceManager {
public:
    void start(const Models::ThirdParties::Dependencies& dependencies) override;
    const MivellAnalyticsKitApp& analyticsKitApp() const { return **analyticsKitApp_; }

private:
    Mornel::LateInit<std::shared_ptr<MivellAnalyticsKitApp>> analyticsKitApp_;
};

// Kept by the framework manager for the life of the process.
class AnalyticsKitConfigurationManager {};

// How framework code reaches the outside analytics kit.
class AnalyticsKitWrapper {
public:
    virtual ~AnalyticsKitWrapper() = default;
    virtual std::optional<std::string> appInstanceID() const = 0;
    virtual void logEvent(const std::string& name,
                          const std::optional<std::map<std::string, Foundation::AnyJSON>>& parameters) const = 0;
};

struct AnalyticsKitWrapperImpl final : AnalyticsKitWrapper {
    std::optional<std::string> appInstanceID() const override;
    void logEvent(const std::string& name,
                  const std::optional<std::map<std::string, Foundation::AnyJSON>>& parameters) const override;
};

} // namespace Mivell
