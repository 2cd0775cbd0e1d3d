#pragma once

#include "App/Dependencies/ClassGenerator/ClassGenerator.hpp"
#include "App/Dependencies/ClassGenerator/RandomSource.hpp"
#include "App/Logic/Support/Awaiting.hpp"
#include "Mivell/Sources/Components/Review/ReviewPolicy.hpp"
#include "Oclund/Sources/DateProvider/TimeProvider.hpp"
#include "Oclund/Sources/Scheduler/Scheduler.hpp"
#include "Platform/Foundation/Values/Error.hpp"
#include "Platform/Vornic/Dispatchable.hpp"
#include "Platform/Vornic/SideEffectContext.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class AppState;
namespace Ostrel {
class Cache;
}

// What the class, course and download actions reach besides the store.
struct LogicDependencies {
    // The one class generator of the store.
    std::shared_ptr<ClassGenerator> classGenerator;
    // Shuffles, weighted choices and draws of the class actions.
    RandomSource random = RandomSource::live();
    // The present moment and the user's calendar.
    Oclund::TimeProvider clock = Oclund::TimeProvider::live();
    // The shared media cache.
    std::function<std::shared_ptr<Ostrel::Cache>()> cache;
    // Where delayed work of the actions runs (the global queue of default priority).
    std::shared_ptr<Oclund::Scheduler> globalScheduler;
    // The route ids on screen, root first; when empty, the store's navigator is asked.
    std::function<std::vector<std::string>()> currentRoutableIdentifiers;
    // The action dispatched once a class confirmation has finished a course,
    // for the analytics to see; when empty, nothing is dispatched.
    std::function<Vornic::DispatchablePtr()> trackCourseCompleted;

    // A new generator, the system's random source and clock, the shared media
    // cache and the global queue.
    static LogicDependencies live();
};

// Implemented by the store's dependencies to hand the logic its own; a store
// whose dependencies do not implement it gets one live record for the process.
struct LogicDependenciesProvider {
    virtual ~LogicDependenciesProvider() = default;
    virtual const LogicDependencies& logicDependencies() const = 0;
};

const LogicDependencies& logicDependencies(const Vornic::AnySideEffectContext& context);

namespace LogicSupport {

// The app state of the context's store.
std::shared_ptr<const AppState> appState(const Vornic::AnySideEffectContext& context);

} // namespace LogicSupport

// The review prompts' trigger, handed to the framework's review flow.
namespace ReviewTrigger {

struct ProcessTrigger final : Vornic::ReturningSideEffect<void> {
    ProcessTrigger(Mivell::Models::Review::TriggerType trigger, std::optional<double> delay)
        : trigger(trigger), delay(delay) {}
    Mivell::Models::Review::TriggerType trigger;
    std::optional<double> delay;
    tl::expected<void, Foundation::Error> sideEffect(const Vornic::AnySideEffectContext& context) const override;
};

} // namespace ReviewTrigger
