// What differs between the platforms the tool runs on: opening and reading an input file, the
// processors the process may use, and the buffering of standard output.
#pragma once

#include <cstddef> // std::size_t, std::ptrdiff_t
#include <cstdint> // std::uint64_t

namespace nullscore {

// An input opened for binary reading: every byte is data, nothing is translated.
struct input_file {
    int descriptor = -1;
    bool regular = false;   // a regular file: its size is known and it can be read at any offset
    std::uint64_t size = 0; // a regular file's size when it was opened
};

// Opens `path` exactly as given, for binary reading. Returns false when it cannot be opened, and
// also for a directory, which some platforms open but cannot read as a file.
bool open_input(const char* path, input_file& file);

// Reads from the current position until `buffer` holds `size` bytes or the input ends. Returns
// the number of bytes read, fewer than `size` only at the end of the input, or -1 at a read error.
std::ptrdiff_t read_input(input_file& file, unsigned char* buffer, std::size_t size);

// Moves the current position to `offset` bytes from the start. Returns false if it cannot.
bool seek_input(input_file& file, std::uint64_t offset);

void close_input(input_file& file);

// The number of processors this process may run on (at least 1).
unsigned usable_processors();

// Gives standard output a large buffer when it is not a terminal: many short reports then cost
// few writes. On a terminal the buffering is left as it is, so each report shows when written.
void buffer_standard_output();

#if !defined(_WIN32)
// Reads `size` bytes at `offset` without using or moving the current position, safe to call from
// several threads at once. Returns the number of bytes read, fewer only where the file ends, or -1
// at a read error.
std::ptrdiff_t read_input_at(const input_file& file, unsigned char* buffer, std::size_t size,
                             std::uint64_t offset);
#endif

} // namespace nullscore
