#include "contact_tables.h"

#include <cstring> // std::memset

namespace nullscore {

namespace {

// Read size: large enough that the per-call cost of the C library vanishes, small enough for the
// stack of any thread.
constexpr std::size_t block_size = std::size_t{64} * 1024;

// Where a stream's counting stands between blocks.
struct stream_state {
    bool started = false;
    unsigned char first = 0;    // the stream's first byte, once started
    unsigned char previous = 0; // the last byte seen, once started
};

// Tallies every adjacent pair of the block into pair_count, separator bytes included. Counting
// every pair needs no branch per byte; the pairs that involve a separator are not contacts and are
// discarded once, in finish_tables.
void tally_pairs(const unsigned char* bytes, std::size_t size, stream_state& state,
                 contact_tables& tables) {
    if (size == 0) {
        return;
    }
    std::size_t start = 0;
    if (!state.started) {
        state.started = true;
        state.first = bytes[0];
        state.previous = bytes[0];
        start = 1;
    }
    unsigned previous = state.previous;
    for (std::size_t i = start; i < size; ++i) {
        const unsigned byte = bytes[i];
        ++tables.pair_count[previous][byte];
        previous = byte;
    }
    state.previous = static_cast<unsigned char>(previous);
}

// Turns the pair tallies into contact tables: drops the pairs that involve a separator, then
// derives each symbol's count (its column sum, plus one for the first byte) and the total.
void finish_tables(const stream_state& state, contact_tables& tables) {
    if (!state.started) {
        return;
    }
    for (int p = 0; p < symbol_values; ++p) {
        auto* row = tables.pair_count[p];
        if (is_separator(static_cast<unsigned char>(p))) {
            std::memset(row, 0, sizeof tables.pair_count[p]);
            continue;
        }
        std::memset(row, 0, (last_separator + 1) * sizeof row[0]);
        for (int q = 0; q < symbol_values; ++q) {
            tables.symbol_count[q] += row[q];
            tables.total_count += row[q];
        }
    }
    tables.symbol_count[state.first] += 1;
    tables.total_count += 1;
}

void clear_tables(contact_tables& tables) {
    std::memset(&tables, 0, sizeof tables);
}

} // namespace

void count_contacts(std::FILE* stream, contact_tables& tables) {
    clear_tables(tables);
    stream_state state;
    unsigned char block[block_size];
    for (;;) {
        const std::size_t got = std::fread(block, 1, sizeof block, stream);
        tally_pairs(block, got, state, tables);
        // fread returns short only at the end of the stream or at a read error; either one ends
        // the counting, as reading byte by byte would.
        if (got < sizeof block) {
            break;
        }
    }
    finish_tables(state, tables);
}

void count_contacts(const unsigned char* bytes, std::size_t size, contact_tables& tables) {
    clear_tables(tables);
    stream_state state;
    tally_pairs(bytes, size, state, tables);
    finish_tables(state, tables);
}

} // namespace nullscore
