#pragma once

#include "Mivell/Sources/Components/RemoteContents/MivellFileManager.hpp"
#include "Mornel/Sources/Core/LateInit.hpp"

#include <memory>
#include <string>

namespace Varnet {
class Varnet;
}

namespace Mivell::Models::RemoteContents {
// What the content folder is computed from.
struct Dependencies {
    std::shared_ptr<MivellFileManager> fileManager;
    std::shared_ptr<Varnet::Varnet> varnet;
};
} // namespace Mivell::Models::RemoteContents

namespace Mivell {

// Where the downloaded content lives: one folder below Documents whose name
// is a digest of a fixed seed and the bundle identifier.
class RemoteContentsManager {
public:
    // Set once while the framework starts; reading it before stops the program.
    Mornel::LateInit<Models::RemoteContents::Dependencies> dependencies;

    // Documents + "/" + base64(SHA-256(seed prefix + bundle identifier or
    // "NO_BUNDLE")); computed afresh on every call.
    std::string contentFolderPath() const;
    // The folder path followed by "/content.json".
    std::string contentFilePath() const { return contentFolderPath() + "/content.json"; }
    // The folder path followed by "/mercanta.sqlite", left by older releases.
    std::string legacyStorePath() const { return contentFolderPath() + "/mercanta.sqlite"; }

    // The fixed text in front of the bundle identifier.
    static constexpr const char* seedPrefix = "mivell.remote-contents.folder:";
};

} // namespace Mivell
