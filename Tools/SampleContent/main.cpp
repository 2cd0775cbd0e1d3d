// Writes a sample content deployment to standard output or a file:
//   zave-sample-content [--bytes N] [--seed S] [--media-base URL] [--pretty] [output.json]
#include "Tools/SampleContent/SampleContent.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
    SampleContent::Options options = SampleContent::standard();
    const char* output = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--bytes") && i + 1 < argc) {
            // Choosing a size replaces the whole options value, so the seed is set aside and put
            // back: "--seed 7 --bytes 1000" keeps seed 7, as the reverse order does.
            const auto seed = options.seed;
            options = SampleContent::ofSize(std::strtoull(argv[++i], nullptr, 10));
            options.seed = seed;
        } else if (!std::strcmp(argv[i], "--seed") && i + 1 < argc) {
            // Base 0 lets the prefix choose the base: 0x10 is 16 and 010 is 8, whereas --bytes is
            // read as decimal.
            options.seed = std::strtoull(argv[++i], nullptr, 0);
        } else if (!std::strcmp(argv[i], "--media-base") && i + 1 < argc) {
            options.mediaBaseURL = argv[++i];
        } else if (!std::strcmp(argv[i], "--pretty")) {
            options.pretty = true;
        } else if (argv[i][0] == '-') {
            // An option that needs a value but stands last, such as a final "--bytes", also ends
            // here, because its own branch requires a following argument.
            std::fprintf(stderr, "usage: %s [--bytes N] [--seed S] [--media-base URL] [--pretty] [output.json]\n", argv[0]);
            return 2;
        } else {
            output = argv[i];
        }
    }
    const std::string json = SampleContent::deploymentJSON(options);
    if (!output) {
        std::fwrite(json.data(), 1, json.size(), stdout);
        return 0;
    }
    std::ofstream file(output, std::ios::binary);
    file << json;
    // A file that could not be opened leaves the stream failed, which gives exit status 1.
    return file ? 0 : 1;
}
