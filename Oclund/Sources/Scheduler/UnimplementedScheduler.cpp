#include "Oclund/Sources/Scheduler/UnimplementedScheduler.hpp"

#include "Platform/Runtime/FatalError.hpp"

namespace Oclund {

namespace {
// The location the stop reports: the type, not the machine's path to this file.
constexpr const char* kFile = "Oclund/UnimplementedScheduler";
} // namespace

DispatchTime UnimplementedScheduler::now() { Runtime::fatalError("", kFile, __LINE__); }

void UnimplementedScheduler::schedule(Action) { Runtime::fatalError("", kFile, __LINE__); }

void UnimplementedScheduler::schedule(DispatchTimeInterval, Action) { Runtime::fatalError("", kFile, __LINE__); }

CancelOperation UnimplementedScheduler::schedule(DispatchTimeInterval, DispatchTimeInterval, RepeatingAction) {
    Runtime::fatalError("", kFile, __LINE__);
}

} // namespace Oclund
