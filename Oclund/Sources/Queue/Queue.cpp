#include "Oclund/Sources/Queue/Queue.hpp"

namespace Oclund {

Queue::~Queue() = default;

} // namespace Oclund
