#pragma once

#include "Mivell/Sources/Common/Models/AppSetup/AppSetupModels.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace Mivell {

class ReflectedFields;

// The framework's set-up slice: where each built-in step and each custom step
// stands. Not persisted: every launch starts with everything loading.
struct AppSetupState {
    struct Statuses {
        Models::AppSetup::Status remoteConfiguration = Models::AppSetup::Status::loading();
        Models::AppSetup::Status remoteContent = Models::AppSetup::Status::loading();
        Models::AppSetup::Status forceUpdater = Models::AppSetup::Status::loading();

        void reflectFields(ReflectedFields& fields) const;

        friend bool operator==(const Statuses&, const Statuses&) = default;
    };

    // The custom steps keyed by identifier, kept in the order they were set up
    // (the configuration's order). Equal when they hold the same identifiers
    // with equal steps, whatever the order.
    class CustomSteps {
    public:
        using const_iterator = std::vector<Models::AppSetup::CustomStep>::const_iterator;

        const Models::AppSetup::CustomStep* find(std::string_view identifier) const;
        Models::AppSetup::CustomStep* find(std::string_view identifier);
        // Replaces the step of that identifier in its place, or appends it.
        void insertOrAssign(Models::AppSetup::CustomStep step);
        bool empty() const { return steps_.empty(); }
        std::size_t size() const { return steps_.size(); }
        const_iterator begin() const { return steps_.begin(); }
        const_iterator end() const { return steps_.end(); }

        friend bool operator==(const CustomSteps& a, const CustomSteps& b);

    private:
        std::vector<Models::AppSetup::CustomStep> steps_;
    };

    Statuses mivellStatuses;
    CustomSteps customSteps;

    // The set-up as a whole: the first failed status among the built-in steps
    // (remote configuration, remote content, forced update) and then the
    // custom steps in their order; else loading while any step loads; else ready.
    Models::AppSetup::Status overallStatus() const;

    // Percent from 0 to 100: exactly 100 when ready; otherwise the weight of
    // the ready steps over the weight of all steps (remote configuration 3,
    // remote content 7, forced update 1, a custom step its speed's raw value).
    double progress() const;

    void reflectFields(ReflectedFields& fields) const;

    friend bool operator==(const AppSetupState&, const AppSetupState&) = default;
};

} // namespace Mivell
