// Loaded with LD_PRELOAD: close() closes as usual, then reports an I/O error for any descriptor of
// a file whose name contains "close-fails". No real file system fails a close on demand; this lets
// a test see what the tool makes of one.
#include <dlfcn.h>  // dlsym, RTLD_NEXT
#include <unistd.h> // readlink

#include <cerrno>  // errno, EIO
#include <climits> // PATH_MAX
#include <cstdio>  // std::snprintf
#include <cstring> // std::strstr

namespace {

bool names_failing_file(int descriptor) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", descriptor);
    char target[PATH_MAX];
    const ssize_t length = readlink(link, target, sizeof target - 1);
    if (length <= 0) {
        return false;
    }
    target[length] = '\0';
    return std::strstr(target, "close-fails") != nullptr;
}

} // namespace

extern "C" int close(int descriptor) {
    using close_function = int (*)(int);
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): dlsym returns a void pointer
    static const auto real_close = reinterpret_cast<close_function>(dlsym(RTLD_NEXT, "close"));
    const bool fail = names_failing_file(descriptor);
    const int result = real_close(descriptor);
    if (fail) {
        errno = EIO;
        return -1;
    }
    return result;
}
