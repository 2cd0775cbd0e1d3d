#pragma once

#include "Platform/Foundation/Values/Date.hpp"
#include "Platform/Foundation/Values/Error.hpp"
#include "Quivet/Sources/Manager/Networking/RequestExecutor.hpp"
#include "Quivet/Sources/Manager/ThrowingOperation.hpp"
#include "Quivet/Sources/Models/Categories.hpp"
#include "Quivet/Sources/Models/DebugEventWithMetadata.hpp"

#include <cstdint>
#include <cstddef>
#include <functional>
#include <string>

namespace Quivet::MetaEvents {

// The root of the library's own category tree, made once.
const CategoriesPathUpTo<Categories>& categories();

using IDGenerator = std::function<Foundation::UUID()>;

// An error's description goes into a self-diagnostic event cut to its first
// KiB, at a character boundary: a failed upload's description carries the
// whole response body (a proxy's or portal's page can be megabytes), and every
// failure stores one such event in the queue, whose bound is a count.
inline constexpr std::size_t maximumDescriptionSize = 1024;
std::string boundedDescription(std::string description);

namespace FileSystem {
// "An operation on the device file system failed." under quivet_meta /
// file_system / <leaf>, at the environment clock's time.
DebugEventWithMetadata error(const Foundation::Error& error, SimpleCategory Categories::FileSystem::*leaf,
                             const ThrowingOperation::Environment& environment);
// The folder for the queue files cannot be found.
DebugEventWithMetadata errorWhileSearchingFiles(const Foundation::Error& error, Foundation::Date currentTime,
                                                const IDGenerator& idGenerator, const InfoProviders& additionalInfoProvider);
} // namespace FileSystem

namespace Network {
// A failed direct upload.
DebugEventWithMetadata error(Foundation::Date currentTime, double requestDuration, const Foundation::Error& error,
                             const IDGenerator& idGenerator, const InfoProviders& additionalInfoProvider);
} // namespace Network

namespace SendNextBatch {
// A failed upload of a batch from the queue.
DebugEventWithMetadata networkError(Foundation::Date currentTime, double requestDuration, std::int64_t chunkSize,
                                    const RequestExecutor::Error& error, const IDGenerator& idGenerator,
                                    const InfoProviders& additionalInfoProvider);
} // namespace SendNextBatch

} // namespace Quivet::MetaEvents
