// Writes the drawn movies the app's bundle carries:
//   zave-movie-maker <path> <seconds> <id> <name>   (an empty name: a backdrop)
// The container follows the path's extension.
#include "Tools/MovieMaker/MovieMaker.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s <path> <seconds> <id> <name>\n", argv[0]);
        return 2;
    }
    const MovieMaker::Clip clip{argv[3], argv[4], std::strtod(argv[2], nullptr)};
    if (clip.seconds <= 0 || !MovieMaker::writeMovie(clip, argv[1])) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
        return 1;
    }
    return 0;
}
