#include "Oclund/Sources/Queue/UnimplementedQueue.hpp"

#include "Platform/Runtime/FatalError.hpp"

namespace Oclund {

namespace {
// The location the stop reports: the type, not the machine's path to this file.
constexpr const char* kFile = "Oclund/UnimplementedQueue";
} // namespace

void UnimplementedQueue::enqueue(Action) { Runtime::fatalError("", kFile, __LINE__); }

void UnimplementedQueue::enqueue(std::shared_ptr<Foundation::Operation>) { Runtime::fatalError("", kFile, __LINE__); }

void UnimplementedQueue::cancelAllOperations() { Runtime::fatalError("", kFile, __LINE__); }

} // namespace Oclund
