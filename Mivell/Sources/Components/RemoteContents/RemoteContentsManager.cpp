/*
 * Derives the content folder's path from the Documents directory and the bundle identifier, and
 * stops the program when there is no Documents directory.
 */
#include "Mivell/Sources/Components/RemoteContents/RemoteContentsManager.hpp"

#include "Mivell/Sources/Common/Utilities/Logger.hpp"
#include "Platform/Crypto/Crypto.hpp"
#include "Varnet/Sources/Varnet.hpp"

namespace Mivell {

std::string RemoteContentsManager::contentFolderPath() const {
    const auto& deps = dependencies.wrappedValue();
    const std::string documents = deps.fileManager->documentsDirectory();
    if (documents.empty()) Logger::fatal("There is no Documents directory", Logger::MivellCategory::remoteContent);
    const std::optional<std::string> identifier = deps.varnet ? deps.varnet->bundleIdentifier() : std::nullopt;
    // Another prefix or fallback text gives another folder name, and content already stored under
    // the old name would no longer be found.
    const std::string seed = std::string(seedPrefix) + identifier.value_or("NO_BUNDLE");
    const std::string name = Crypto::sha256(Crypto::bytesOf(seed)).base64EncodedString();
    return documents + "/" + name;
}

} // namespace Mivell
