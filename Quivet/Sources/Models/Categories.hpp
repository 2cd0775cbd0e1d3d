/*
 * Spells out the words of the tree as default member values, one record per inner node.
 * CategoriesPathUpTo starts at the root and follows member pointers, so network, sendNextBatch,
 * failed gives quivet_meta, network, send_next_batch, failed. Changing a word changes the reported
 * path.
 */
#pragma once

#include "Quivet/Sources/Models/DebugEvent.hpp"

#include <string>

namespace Quivet {

// The library's own category tree, under which it reports its failures.
struct Categories {
    struct SendNextBatch {
        std::string category = "send_next_batch";
        SimpleCategory failed{"failed"};
    };
    struct Network {
        std::string category = "network";
        SendNextBatch sendNextBatch;
        SimpleCategory generic{"generic"};
    };
    struct FileSystem {
        std::string category = "file_system";
        SimpleCategory generic{"generic"};
        SimpleCategory searchingFiles{"searching_files"};
        SimpleCategory writingProcessID{"writing_process_id"};
        SimpleCategory addingEvent{"adding_event"};
        SimpleCategory sendingNextBatch{"sending_next_batch"};
    };

    std::string category = "quivet_meta";
    Network network;
    FileSystem fileSystem;
};

} // namespace Quivet
