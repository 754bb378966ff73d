// What differs between the platforms the tool runs on.
#pragma once

#include <cstdio> // std::FILE

namespace nullscore {

// Opens `path` for binary reading, exactly as given. Returns null when it cannot be opened, and
// also for a directory, which some platforms open but cannot read as a file.
std::FILE* open_input(const char* path);

} // namespace nullscore
