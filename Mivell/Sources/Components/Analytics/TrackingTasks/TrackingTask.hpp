/*
 * Turns dispatched actions and state changes into analytics calls. A task is asked through
 * shouldExecute and then run through execute; the templates here do not repeat the check in
 * execute, so the caller has to keep that order. Tasks with a state parameter open the type-erased
 * states through typedState before calling their closures, while the partial ones pass the states
 * on unopened. In execute a closure builds the dictionary, and a send function of the detail
 * namespace hands it to the services of the context.
 */
#pragma once

#include "Mivell/Sources/Components/Analytics/Internals/ExecutionContext.hpp"
#include "Mivell/Sources/Common/Utilities/Logger.hpp"
#include "Tavlo/Sources/Core/TavloManager.hpp"
#include "Platform/Vornic/Dispatchable.hpp"
#include "Platform/Vornic/State.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <typeinfo>

namespace Mivell {

// Anything that may stand in a list of tracking tasks.
class AnyTrackingTask {
public:
    // Makes the class polymorphic, so that the holder of a mixed list can find out with
    // dynamic_cast which of the two kinds below a task is; this base offers nothing else to call.
    virtual ~AnyTrackingTask() = default;
};

// A task registered for one action type.
class AnyDispatchableTrackingTask : public AnyTrackingTask {
public:
    // The full type name of the action it is registered for.
    virtual const std::string& dispatchableType() const = 0;
    // The states are those before and after the action. The action arrives as its base type, so an
    // implementation that needs its fields has to recover the concrete type first.
    virtual bool shouldExecute(const ExecutionContext& context, const Vornic::AnyState& previousState,
                               const Vornic::AnyState& nextState, const Vornic::Dispatchable& dispatchable) const = 0;
    // Gets the same four arguments as the check, so the data can be computed afresh here and
    // nothing has to be kept in the task between the two calls.
    virtual void execute(const ExecutionContext& context, const Vornic::AnyState& previousState,
                         const Vornic::AnyState& nextState, const Vornic::Dispatchable& dispatchable) const = 0;
};

// A task asked on every state update.
class AnyStateChangeTrackingTask : public AnyTrackingTask {
public:
    // Takes no dispatchable: the decision rests on comparing the two states, whichever action came
    // with the update.
    virtual bool shouldExecute(const ExecutionContext& context, const Vornic::AnyState& previousState,
                               const Vornic::AnyState& nextState) const = 0;
    // Here the dispatchable is available, so the data may depend on the action even though the
    // check could not.
    virtual void execute(const ExecutionContext& context, const Vornic::AnyState& previousState,
                         const Vornic::AnyState& nextState, const Vornic::Dispatchable& dispatchable) const = 0;
};

namespace detail {
// The job that runs a task holds both states for as long as it runs, so the
// task reads them through the job's references and takes none of its own.
template <class S>
const S& typedState(const Vornic::AnyState& state) {
    // Has to come before the dereference below, which counts on fatal not returning for a null
    // state.
    if (!state) Logger::fatal("A tracking task received a state of another type", Logger::MivellCategory::analytics);
    return Vornic::stateRef<S>(*state);
}
// Recovers the concrete action in two steps: an exact type match first, then a real cast that also
// accepts classes derived from D. The detour through a void pointer gives the address of the
// complete object; the language does not allow a static_cast down from a virtual base. The result
// refers to the caller's object and must not be kept after the call, and taskName serves just the
// failure message.
template <class D>
const D& typedDispatchable(const Vornic::Dispatchable& dispatchable, const char* taskName) {
    // A task almost always gets the very type it is registered for: then the
    // whole object is the D, found without searching the class hierarchy
    // (the cast walks the bases, which are virtual for every action).
    if (typeid(dispatchable) == typeid(D)) return *static_cast<const D*>(dynamic_cast<const void*>(&dispatchable));
    // Reached when the exact types differ. With D a base class and an object of a class derived
    // from it, the typeid test fails but this cast finds the D part; for an unrelated type it
    // yields null.
    auto typed = dynamic_cast<const D*>(&dispatchable);
    if (!typed)
        Logger::fatal(std::string(taskName) + " can only track " + Vornic::fullTypeName(typeid(D)) + ", not " +
                          dispatchable.dispatchableTypeName(),
                      Logger::MivellCategory::analytics);
    // Counts on fatal not returning, since typed would be null here otherwise.
    return *typed;
}
void sendUserAction(const ExecutionContext& context, const std::string& name, const Tavlo::TavloDictionary& data);
// Sends the dictionary as given. Nothing is merged here or in sendSessionData, so combining old
// and new entries is the work of the update closures.
void sendUserInfo(const ExecutionContext& context, const Tavlo::TavloDictionary& data);
void sendSessionData(const ExecutionContext& context, const Tavlo::TavloDictionary& data);
void sendLog(const ExecutionContext& context, const std::string& logName, Tavlo::Tavlo::Severity severity,
             const Tavlo::TavloDictionary& data);
// An aggregate filled by position in legacyLogFields and in
// TrackDebugEventWithStateChange::execute. A reordering has to be carried over to both, and
// swapping two neighbouring texts would still compile.
struct DebugEventFields {
    Tavlo::Tavlo::Severity severity;
    std::string message;
    std::string category;
    std::optional<std::string> domain, code, type, description;
    std::string file;
    std::string function;
    std::uint64_t line;
};
void sendDebugEvent(const ExecutionContext& context, const DebugEventFields& event, const Tavlo::TavloDictionary& info);
// Defined outside the header so that the recorded file and line are those of one fixed place,
// whichever template instance asks for them.
DebugEventFields legacyLogFields(std::string logName, Tavlo::Tavlo::Severity severity);
} // namespace detail

// A named event for one action of the app, written against the app's state.
template <class S, class D>
struct TrackUserAction final : AnyDispatchableTrackingTask {
    std::string eventName;
    // May be empty, which means the event is sent for each action of type D.
    std::function<bool(const S&, const S&, const D&)> shouldExecuteClosure;
    // Must be set: execute calls it without a test, and calling an empty std::function throws
    // std::bad_function_call.
    std::function<Tavlo::TavloDictionary(const S&, const S&, const D&)> eventDataClosure;

    TrackUserAction(std::string eventName, std::function<bool(const S&, const S&, const D&)> shouldExecute,
                    std::function<Tavlo::TavloDictionary(const S&, const S&, const D&)> eventData)
        : eventName(std::move(eventName)), shouldExecuteClosure(std::move(shouldExecute)),
          eventDataClosure(std::move(eventData)) {}

    // Taken from D itself, so tasks with different events for the same action return the same
    // name. A class derived from D has a name of its own, although typedDispatchable would accept
    // its objects.
    const std::string& dispatchableType() const override { return Vornic::fullTypeName(typeid(D)); }
    bool shouldExecute(const ExecutionContext&, const Vornic::AnyState& p, const Vornic::AnyState& n,
                       const Vornic::Dispatchable& d) const override {
        // The test for an empty closure comes first, so without a condition neither the states nor
        // the action are opened here; a null state or a wrong action then shows up in execute.
        return !shouldExecuteClosure ||
               shouldExecuteClosure(detail::typedState<S>(p), detail::typedState<S>(n),
                                    detail::typedDispatchable<D>(d, "TrackUserAction"));
    }
    void execute(const ExecutionContext& c, const Vornic::AnyState& p, const Vornic::AnyState& n,
                 const Vornic::Dispatchable& d) const override {
        // The closure runs once, before the first service is called, and all services receive that
        // same dictionary.
        detail::sendUserAction(c, eventName,
                               eventDataClosure(detail::typedState<S>(p), detail::typedState<S>(n),
                                                detail::typedDispatchable<D>(d, "TrackUserAction")));
    }
};

// A named event for one action, written without the app's state type.
template <class D>
struct PartialTrackUserAction final : AnyDispatchableTrackingTask {
    using Closure = std::function<bool(const Vornic::AnyState&, const Vornic::AnyState&, const D&)>;
    using DataClosure = std::function<Tavlo::TavloDictionary(const Vornic::AnyState&, const Vornic::AnyState&, const D&)>;
    std::string eventName;
    // Receives the states still type-erased and opens them itself, as
    // notificationPermissionChangedTask does through AnyStateWithMivell. That lets framework code
    // track actions without knowing the app's state type.
    Closure shouldExecuteClosure;  // empty: always
    DataClosure eventDataClosure;  // empty: no parameters

    // With the defaults a name alone makes a working task, which sends its event with an empty
    // dictionary for each action. A nullptr in place of a closure counts as empty too, which is
    // how surveyAnsweredTask skips the condition and still supplies data.
    PartialTrackUserAction(std::string eventName, Closure shouldExecute = {}, DataClosure eventData = {})
        : eventName(std::move(eventName)), shouldExecuteClosure(std::move(shouldExecute)),
          eventDataClosure(std::move(eventData)) {}

    const std::string& dispatchableType() const override { return Vornic::fullTypeName(typeid(D)); }
    bool shouldExecute(const ExecutionContext&, const Vornic::AnyState& p, const Vornic::AnyState& n,
                       const Vornic::Dispatchable& d) const override {
        // Done before the closure is looked at, so an action of the wrong type is reported even
        // when there is no condition to evaluate.
        const D& action = detail::typedDispatchable<D>(d, "PartialTrackUserAction");
        // The states are not tested for null on this path; a closure that dereferences them relies
        // on the caller passing both.
        return !shouldExecuteClosure || shouldExecuteClosure(p, n, action);
    }
    void execute(const ExecutionContext& c, const Vornic::AnyState& p, const Vornic::AnyState& n,
                 const Vornic::Dispatchable& d) const override {
        const D& action = detail::typedDispatchable<D>(d, "PartialTrackUserAction");
        // For the survey task and a next state whose preference is a like, this sends
        // "review_flow_survey_answered" with {"user_likes_app": "like"}. Without a data closure
        // the event still goes out, with no parameters.
        detail::sendUserAction(c, eventName, eventDataClosure ? eventDataClosure(p, n, action) : Tavlo::TavloDictionary{});
    }
};

// A named event for a change of the app's state.
template <class S>
struct TrackUserActionWithStateChange final : AnyStateChangeTrackingTask {
    std::string eventName;
    // Must be set, because a state-change task is asked on each update and there is no default
    // answer for an empty closure. It should compare the two states: a condition on the next state
    // alone would hold again on each later update while that state lasts.
    std::function<bool(const S&, const S&)> shouldExecuteClosure;
    // Must be set as well. It gets the action untyped, since different actions can lead to the
    // same change.
    std::function<Tavlo::TavloDictionary(const S&, const S&, const Vornic::Dispatchable&)> eventDataClosure;

    TrackUserActionWithStateChange(std::string eventName, std::function<bool(const S&, const S&)> shouldExecute,
                                   std::function<Tavlo::TavloDictionary(const S&, const S&, const Vornic::Dispatchable&)> eventData)
        : eventName(std::move(eventName)), shouldExecuteClosure(std::move(shouldExecute)),
          eventDataClosure(std::move(eventData)) {}

    bool shouldExecute(const ExecutionContext&, const Vornic::AnyState& p, const Vornic::AnyState& n) const override {
        return shouldExecuteClosure(detail::typedState<S>(p), detail::typedState<S>(n));
    }
    void execute(const ExecutionContext& c, const Vornic::AnyState& p, const Vornic::AnyState& n,
                 const Vornic::Dispatchable& d) const override {
        // The states are opened a second time here rather than remembered from shouldExecute,
        // which keeps the task free of per-update data.
        detail::sendUserAction(c, eventName, eventDataClosure(detail::typedState<S>(p), detail::typedState<S>(n), d));
    }
};

// A named event for a change of the state, written without the app's state type.
struct PartialTrackUserActionWithStateChange final : AnyStateChangeTrackingTask {
    using Closure = std::function<bool(const Vornic::AnyState&, const Vornic::AnyState&)>;
    using DataClosure =
        std::function<Tavlo::TavloDictionary(const Vornic::AnyState&, const Vornic::AnyState&, const Vornic::Dispatchable&)>;
    std::string eventName;
    // Must be set, unlike the data closure: it is called without a test, and the constructor gives
    // it no default.
    Closure shouldExecuteClosure;
    DataClosure eventDataClosure;  // empty: no parameters

    PartialTrackUserActionWithStateChange(std::string eventName, Closure shouldExecute, DataClosure eventData = {})
        : eventName(std::move(eventName)), shouldExecuteClosure(std::move(shouldExecute)),
          eventDataClosure(std::move(eventData)) {}

    bool shouldExecute(const ExecutionContext&, const Vornic::AnyState& p, const Vornic::AnyState& n) const override {
        return shouldExecuteClosure(p, n);
    }
    void execute(const ExecutionContext& c, const Vornic::AnyState& p, const Vornic::AnyState& n,
                 const Vornic::Dispatchable& d) const override {
        // The action is passed on as its base type; a closure that wants its fields has to cast it
        // and cope with other actions.
        detail::sendUserAction(c, eventName, eventDataClosure ? eventDataClosure(p, n, d) : Tavlo::TavloDictionary{});
    }
};

// A legacy log line for one action.
template <class S, class D>
struct TrackLog final : AnyDispatchableTrackingTask {
    std::string logName;
    Tavlo::Tavlo::Severity severity;
    // Both closures must be set. An empty condition does not mean "always" here, as it does in
    // TrackUserAction; calling it would throw std::bad_function_call.
    std::function<bool(const S&, const S&, const D&)> shouldExecuteClosure;
    std::function<Tavlo::TavloDictionary(const S&, const S&, const D&)> logDataClosure;

    TrackLog(std::string logName, Tavlo::Tavlo::Severity severity, std::function<bool(const S&, const S&, const D&)> shouldExecute,
             std::function<Tavlo::TavloDictionary(const S&, const S&, const D&)> logData)
        : logName(std::move(logName)), severity(severity), shouldExecuteClosure(std::move(shouldExecute)),
          logDataClosure(std::move(logData)) {}

    const std::string& dispatchableType() const override { return Vornic::fullTypeName(typeid(D)); }
    bool shouldExecute(const ExecutionContext&, const Vornic::AnyState& p, const Vornic::AnyState& n,
                       const Vornic::Dispatchable& d) const override {
        return shouldExecuteClosure(detail::typedState<S>(p), detail::typedState<S>(n),
                                    detail::typedDispatchable<D>(d, "TrackLog"));
    }
    void execute(const ExecutionContext& c, const Vornic::AnyState& p, const Vornic::AnyState& n,
                 const Vornic::Dispatchable& d) const override {
        // The task contributes name, severity and data. Category and source location are added by
        // sendLog and are the same for all tasks of this kind.
        detail::sendLog(c, logName, severity,
                        logDataClosure(detail::typedState<S>(p), detail::typedState<S>(n),
                                       detail::typedDispatchable<D>(d, "TrackLog")));
    }
};

// A debug event for a change of the app's state, sent with its own message,
// category and source location.
template <class S>
struct TrackDebugEventWithStateChange final : AnyStateChangeTrackingTask {
    using Closure = std::function<bool(const S&, const S&)>;
    using DataClosure = std::function<Tavlo::TavloDictionary(const S&, const S&, const Vornic::Dispatchable&)>;
    Tavlo::Tavlo::Severity severity;
    std::string message;
    std::string category;
    // This and the next three are optional and reach the services as they are; an unset one stays
    // unset instead of becoming an empty text.
    std::optional<std::string> domain;
    std::optional<std::string> code;
    std::optional<std::string> type;
    std::optional<std::string> description;
    // File, function and line are supplied by whoever builds the task, so the event can point to
    // the place that defines it rather than to the shared sending code.
    std::string file;
    std::string function;
    std::uint64_t line;
    // Neither this closure nor the data closure may be empty; both are called without a test.
    Closure shouldExecuteClosure;
    DataClosure logDataClosure;

    // Many neighbouring parameters are texts or optional texts, so the compiler does not catch two
    // that are swapped; keep the order severity, message, category, domain, code, type,
    // description, file, function, line.
    TrackDebugEventWithStateChange(Tavlo::Tavlo::Severity severity, std::string message, std::string category,
                                   std::optional<std::string> domain, std::optional<std::string> code,
                                   std::optional<std::string> type, std::optional<std::string> description, std::string file,
                                   std::string function, std::uint64_t line, Closure shouldExecute, DataClosure logData)
        : severity(severity), message(std::move(message)), category(std::move(category)), domain(std::move(domain)),
          code(std::move(code)), type(std::move(type)), description(std::move(description)), file(std::move(file)),
          function(std::move(function)), line(line), shouldExecuteClosure(std::move(shouldExecute)),
          logDataClosure(std::move(logData)) {}

    // A legacy log line: category "legacy_track_log", no domain, code, type or
    // description, and this initialiser's place in the source.
    static TrackDebugEventWithStateChange logName(std::string logName, Tavlo::Tavlo::Severity severity, Closure shouldExecute,
                                                  DataClosure logData) {
        // The texts are moved out of this local one by one below, so it must not be read again
        // afterwards. A log name "x" becomes the message "x", and the severity passes through
        // unchanged.
        auto fields = detail::legacyLogFields(std::move(logName), severity);
        return TrackDebugEventWithStateChange(fields.severity, std::move(fields.message), std::move(fields.category),
                                              std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::move(fields.file),
                                              std::move(fields.function), fields.line, std::move(shouldExecute),
                                              std::move(logData));
    }

    bool shouldExecute(const ExecutionContext&, const Vornic::AnyState& p, const Vornic::AnyState& n) const override {
        return shouldExecuteClosure(detail::typedState<S>(p), detail::typedState<S>(n));
    }
    void execute(const ExecutionContext& c, const Vornic::AnyState& p, const Vornic::AnyState& n,
                 const Vornic::Dispatchable& d) const override {
        // Filled by position in the order of DebugEventFields. The texts are copied, not moved,
        // because the task stays registered and needs them for its next run.
        detail::sendDebugEvent(c, {severity, message, category, domain, code, type, description, file, function, line},
                               logDataClosure(detail::typedState<S>(p), detail::typedState<S>(n), d));
    }
};

// New user information for one action, from what the client holds now.
template <class S, class D>
struct UpdateUserInfo final : AnyDispatchableTrackingTask {
    std::function<bool(const S&, const S&, const D&)> shouldExecuteClosure;  // empty: always
    // The last argument is the user information the client holds now, and the result is sent as
    // the new one. To keep old entries the closure has to return them too: with {"a": 1} held and
    // "b" to add, it returns both, since returning just "b" would send just "b". Must not be
    // empty.
    std::function<Tavlo::TavloDictionary(const S&, const S&, const D&, const Tavlo::TavloDictionary&)> updatedUserInfoClosure;

    UpdateUserInfo(std::function<bool(const S&, const S&, const D&)> shouldExecute,
                   std::function<Tavlo::TavloDictionary(const S&, const S&, const D&, const Tavlo::TavloDictionary&)> updated)
        : shouldExecuteClosure(std::move(shouldExecute)), updatedUserInfoClosure(std::move(updated)) {}

    const std::string& dispatchableType() const override { return Vornic::fullTypeName(typeid(D)); }
    bool shouldExecute(const ExecutionContext&, const Vornic::AnyState& p, const Vornic::AnyState& n,
                       const Vornic::Dispatchable& d) const override {
        // As in TrackUserAction, an empty condition skips the opening of states and action, so
        // mismatches surface in execute.
        return !shouldExecuteClosure || shouldExecuteClosure(detail::typedState<S>(p), detail::typedState<S>(n),
                                                             detail::typedDispatchable<D>(d, "UpdateUserInfo"));
    }
    void execute(const ExecutionContext& c, const Vornic::AnyState& p, const Vornic::AnyState& n,
                 const Vornic::Dispatchable& d) const override {
        // The current information is read from the Tavlo client at each run, not when the task is
        // built, so tavlo must not be null. The outcome goes to all services, not just to the
        // client it was read from.
        detail::sendUserInfo(c, updatedUserInfoClosure(detail::typedState<S>(p), detail::typedState<S>(n),
                                                       detail::typedDispatchable<D>(d, "UpdateUserInfo"),
                                                       c.tavlo->userInfoTavloValue()));
    }
};

// New session data for one action, from what the client holds now.
template <class S, class D>
struct UpdateSessionData final : AnyDispatchableTrackingTask {
    std::function<bool(const S&, const S&, const D&)> shouldExecuteClosure;  // empty: always
    // Works like the closure of UpdateUserInfo, with session data as its last argument: whatever
    // it leaves out of the result is missing from what is sent. Must not be empty.
    std::function<Tavlo::TavloDictionary(const S&, const S&, const D&, const Tavlo::TavloDictionary&)> updatedSessionDataClosure;

    UpdateSessionData(std::function<bool(const S&, const S&, const D&)> shouldExecute,
                      std::function<Tavlo::TavloDictionary(const S&, const S&, const D&, const Tavlo::TavloDictionary&)> updated)
        : shouldExecuteClosure(std::move(shouldExecute)), updatedSessionDataClosure(std::move(updated)) {}

    const std::string& dispatchableType() const override { return Vornic::fullTypeName(typeid(D)); }
    bool shouldExecute(const ExecutionContext&, const Vornic::AnyState& p, const Vornic::AnyState& n,
                       const Vornic::Dispatchable& d) const override {
        return !shouldExecuteClosure || shouldExecuteClosure(detail::typedState<S>(p), detail::typedState<S>(n),
                                                             detail::typedDispatchable<D>(d, "UpdateSessionData"));
    }
    void execute(const ExecutionContext& c, const Vornic::AnyState& p, const Vornic::AnyState& n,
                 const Vornic::Dispatchable& d) const override {
        // Reads and sends the session data, which is kept apart from the user information; a task
        // that has to change both needs a counterpart of the other type.
        detail::sendSessionData(c, updatedSessionDataClosure(detail::typedState<S>(p), detail::typedState<S>(n),
                                                             detail::typedDispatchable<D>(d, "UpdateSessionData"),
                                                             c.tavlo->sessionDataTavloValue()));
    }
};

// New user information for a change of the app's state.
template <class S>
struct UpdateUserInfoWithStateChange final : AnyStateChangeTrackingTask {
    // Must be set, whereas the action-based updates accept an empty condition: without one, this
    // task would rewrite the user information on each state update.
    std::function<bool(const S&, const S&)> shouldExecuteClosure;
    // Takes the states, the untyped action and the held information, and returns the complete
    // dictionary to send, old entries included where they should stay.
    std::function<Tavlo::TavloDictionary(const S&, const S&, const Vornic::Dispatchable&, const Tavlo::TavloDictionary&)>
        updatedUserInfoClosure;

    UpdateUserInfoWithStateChange(
        std::function<bool(const S&, const S&)> shouldExecute,
        std::function<Tavlo::TavloDictionary(const S&, const S&, const Vornic::Dispatchable&, const Tavlo::TavloDictionary&)> updated)
        : shouldExecuteClosure(std::move(shouldExecute)), updatedUserInfoClosure(std::move(updated)) {}

    bool shouldExecute(const ExecutionContext&, const Vornic::AnyState& p, const Vornic::AnyState& n) const override {
        return shouldExecuteClosure(detail::typedState<S>(p), detail::typedState<S>(n));
    }
    void execute(const ExecutionContext& c, const Vornic::AnyState& p, const Vornic::AnyState& n,
                 const Vornic::Dispatchable& d) const override {
        // The closure sees the information as it is when this task runs, so it must not assume the
        // value that held when the state changed.
        detail::sendUserInfo(c, updatedUserInfoClosure(detail::typedState<S>(p), detail::typedState<S>(n), d,
                                                       c.tavlo->userInfoTavloValue()));
    }
};

} // namespace Mivell
