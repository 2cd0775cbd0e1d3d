/*
 * Forwards decoding to a separately loaded library. Decoder::open calls module(), which on first
 * use looks for the library in the folder ownFolder finds, and then works through the table of
 * functions the library returns. A Decoder keeps that table with the opaque decoding pointer,
 * passes both on in next, and closes the decoding when destroyed.
 */
#include "Platform/AVFoundation/Internals/VideoDecoding.hpp"

#include "Platform/AVFoundation/Internals/VideoDecoderModule.hpp"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <array>
#include <utility>

namespace AVFoundation::VideoDecoding {

const int scalerFlags = Module::bilinearScaling;

namespace {

// The folder of the file this code was loaded from: the layer's shared
// library, or the program it is linked into.
std::string ownFolder() {
    Dl_info info{};
    link_map* map = nullptr;
    std::string path;
    // Asks the dynamic linker which loaded file contains this very function.
    if (dladdr1(reinterpret_cast<void*>(&ownFolder), &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) != 0 &&
        map && map->l_name && map->l_name[0] != '\0') {
        path = map->l_name;
    } else {
        // The program itself has no name in its link map.
        std::array<char, 4096> buffer{};
        // readlink does not terminate its result, so the returned length sets the end of the path.
        const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
        if (length > 0) path.assign(buffer.data(), static_cast<std::size_t>(length));
    }
    const auto slash = path.rfind('/');
    // For a file directly under the root this gives an empty string, and the joined paths still
    // begin with a slash.
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

struct Loaded {
    const Module::Entry* entry = nullptr;
    std::string problem;
};

// Loads the module once, on the first decoding; it stays loaded.
const Loaded& module() {
    static const Loaded loaded = [] {
        const std::string folder = ownFolder();
        std::string problem;
        for (const std::string& candidate : {folder + "/" + Module::fileName, folder + "/Frameworks/" + Module::fileName}) {
            // RTLD_NOW makes an unresolved symbol fail here, not in the middle of decoding;
            // RTLD_LOCAL keeps the codec libraries' symbols from serving other libraries.
            void* handle = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (!handle) {
                // The first candidate's message is kept; the second would mostly say that the
                // fallback folder lacks the file.
                if (problem.empty()) problem = dlerror();
                continue;
            }
            using EntryFunction = const Module::Entry* (*)();
            if (auto entry = reinterpret_cast<EntryFunction>(dlsym(handle, Module::entryName)))
                return Loaded{entry(), {}};
            problem = candidate + " has no " + Module::entryName;
        }
        return Loaded{nullptr, "the video decoder cannot be loaded (" + problem + ")"};
    }();
    return loaded;
}

} // namespace

// The destructor calls through `entry`, so a State must have it set before it can be destroyed.
struct Decoder::State {
    const Module::Entry* entry = nullptr;
    void* decoding = nullptr;
    ~State() { entry->close(decoding); }
};

Decoder::Decoder(std::unique_ptr<State> state) : state_(std::move(state)) {}
Decoder::~Decoder() = default;

tl::expected<std::unique_ptr<Decoder>, std::string> Decoder::open(std::shared_ptr<const std::string> bytes) {
    // Tested before module(), so empty media does not cause the library to be loaded.
    if (!bytes || bytes->empty()) return tl::unexpected(std::string("the media is empty"));
    const Loaded& loaded = module();
    if (!loaded.entry) return tl::unexpected(loaded.problem);
    auto opened = loaded.entry->open(std::move(bytes));
    if (!opened) return tl::unexpected(std::move(opened.error()));
    // Sound only: nothing to decode.
    if (!*opened) return std::unique_ptr<Decoder>();
    auto state = std::make_unique<State>();
    state->entry = loaded.entry;
    state->decoding = *opened;
    return std::unique_ptr<Decoder>(new Decoder(std::move(state)));
}

tl::expected<std::optional<Picture>, std::string> Decoder::next() { return state_->entry->next(state_->decoding); }

} // namespace AVFoundation::VideoDecoding
