#pragma once

#include "Ostrel/Sources/Core/BlacklistElement.hpp"
#include "Ostrel/Sources/Core/Cache.hpp"
#include "Platform/Foundation/Networking/URLProtocol.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

// The process-wide media cache and the settings of its memory level.
namespace Ostrel {

// The shared chain (memory over disk, that pair over network), built on the
// first read with default settings.
std::shared_ptr<Cache> cache();

// Builds a new chain with these network settings (custom URL protocols in
// front of the network, the most downloads at once, -1 for the queue's
// choice) and makes it the shared cache; holders of the previous chain keep it.
void configureSharedCache(std::vector<std::shared_ptr<Foundation::URLProtocol>> urlProtocols, int maxConcurrentNetworkOperations);

// The chain: memory over disk, that pair over a network level with these settings.
std::shared_ptr<Cache> initCache(std::vector<std::shared_ptr<Foundation::URLProtocol>> urlProtocols, int maxConcurrentNetworkOperations);

// Bytes the memory level may hold; none means no bound. Setting a number
// cleans the shared cache at once.
std::optional<std::int64_t> memorySizeLimit();
void setMemorySizeLimit(std::optional<std::int64_t> limit);

// The memory blacklist.
void addMemoryBlacklist(const BlacklistElement& element);
void removeMemoryBlacklist(const BlacklistElement& element);
void cleanMemoryBlacklist();
std::vector<BlacklistElement> memoryBlacklist();
// Installs the default patterns that are not listed yet.
void setupMemoryBlacklist();
// Whether the memory level may hold the value of `key`.
bool shouldSaveInMemory(const std::string& key);

} // namespace Ostrel
