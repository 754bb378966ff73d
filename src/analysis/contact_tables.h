// Contact tables: the statistics of one byte stream on which the null score rests.
//
// A separator byte is one not greater than 0x20 (the control bytes and the space). A contact is two
// adjacent bytes that are both greater than 0x20, counted as the ordered pair (preceding,
// following). A symbol is counted once as the stream's first byte, whatever its value, and once
// each time it is the following member of a contact.
#pragma once

#include <cstddef> // std::size_t
#include <cstdint> // std::uint64_t
#include <cstdio>  // std::FILE

namespace nullscore {

inline constexpr int symbol_values = 256;

// Counters are 64-bit so that streams of more than 2^32 counted occurrences keep exact counts;
// every count a real file can reach converts to a double exactly.
struct contact_tables {
    std::uint64_t symbol_count[symbol_values];
    std::uint64_t pair_count[symbol_values][symbol_values]; // [preceding][following]
    std::uint64_t total_count;                              // first byte plus every contact
};

// The highest separator byte: the space. Separators never form a contact.
inline constexpr unsigned char last_separator = 0x20;

constexpr bool is_separator(unsigned char byte) {
    return byte <= last_separator;
}

// Zeroes `tables`, then reads `stream` from its current position to its end or to its first read
// error, filling the tables. The stream is neither opened nor closed; a caller that must tell a
// read error from the end of the stream checks std::ferror afterwards.
void count_contacts(std::FILE* stream, contact_tables& tables);

// Zeroes `tables` and fills them from the `size` bytes at `bytes`, as if they were a whole stream.
void count_contacts(const unsigned char* bytes, std::size_t size, contact_tables& tables);

} // namespace nullscore
