#include "Tavlo/Sources/Core/DependencyWrappers/MonitoringClient.hpp"

namespace Tavlo {

MonitoringClient MonitoringClient::scoped(std::vector<std::string> categories) const {
    auto inner = track;
    return {[inner, categories](const MonitoringEvent& event) {
        if (!inner) return;
        MonitoringEvent scopedEvent = event;
        scopedEvent.categories.insert(scopedEvent.categories.begin(), categories.begin(), categories.end());
        inner(scopedEvent);
    }};
}

MonitoringClient MonitoringClient::empty() {
    return {[](const MonitoringEvent&) {}};
}

} // namespace Tavlo
