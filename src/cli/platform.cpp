#include "platform.h"

#if !defined(_WIN32)
#include <cstdio>     // fileno
#include <sys/stat.h> // fstat, S_ISDIR
#endif

#if defined(__MINGW32__)
// Some MinGW runtimes expand wildcards in the arguments before main; a path is opened exactly as
// given.
extern "C" {
int _dowildcard = 0; // NOLINT(bugprone-reserved-identifier): the runtime's own name
}
#endif

namespace nullscore {

std::FILE* open_input(const char* path) {
    std::FILE* stream = std::fopen(path, "rb");
#if !defined(_WIN32)
    // POSIX opens a directory for reading and fails only at the first read; Windows refuses the
    // open itself. A directory is refused here too, so it reads as a file that cannot be opened
    // everywhere.
    struct stat status {};
    if (stream != nullptr && fstat(fileno(stream), &status) == 0 && S_ISDIR(status.st_mode)) {
        std::fclose(stream);
        return nullptr;
    }
#endif
    return stream;
}

} // namespace nullscore
