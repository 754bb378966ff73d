#include "analyse_file.h"

#include "contact_tables.h"
#include "null_score.h"
#include "platform.h"
#include "report.h"

#if !defined(_WIN32)
#include "parallel_count.h"
#endif

#include <cstdio>  // std::fprintf, stdout, stderr
#include <cstring> // std::memset

namespace nullscore {

namespace {

// Read size on the calling thread. With the tally it fits in a core's second-level cache.
constexpr std::size_t block_size = std::size_t{128} << 10;

// A whole stream up to this size is counted straight into the tables, which are then cleared over
// the symbols that occur: cheaper than tallying, folding and clearing half a mebibyte. Measured on
// 1,000 text files each: 58 against 95 us a file at 20 KB, 127 against 133 at 64 KB.
constexpr std::size_t short_stream_size = std::size_t{64} << 10;

// The calling thread's working storage, too large for a stack. Files are analysed one at a time;
// the tables and the tally are all zero whenever no file is being counted.
struct working_storage {
    contact_tables tables;
    pair_tally tally;
    unsigned char block[block_size + 1]; // one more for the byte before a positioned read
};

working_storage storage;

// Streams the rest of the input through the counter. False at a read error.
bool stream_to_end(input_file& file, stream_counter& counter, contact_tables& tables) {
    for (;;) {
        const std::ptrdiff_t got = read_input(file, storage.block, block_size);
        if (got < 0) {
            finish_stream(counter, tables); // leaves the tally zero
            return false;
        }
        count_block(counter, storage.block, static_cast<std::size_t>(got), tables);
        if (static_cast<std::size_t>(got) < block_size) {
            finish_stream(counter, tables);
            return true;
        }
    }
}

#if !defined(_WIN32)
// Counts a regular file from `start` on several threads, the bytes before it having been counted
// through `counter`, then on this thread anything appended since it was opened. Once the file is
// found cut short, it is counted again from the start on this thread, so the tables hold one
// reading of each byte. False at a read error.
bool count_rest_in_parallel(input_file& file, std::uint64_t start, const parallel_plan& plan,
                            stream_counter& counter, contact_tables& tables) {
    fold_tally(*counter.tally, tables);
    counter.tallied = 0;
    unsigned char last = 0;
    switch (count_in_parallel(file, start, file.size, plan, *counter.tally, storage.block, tables,
                              last)) {
    case parallel_outcome::counted:
        counter.previous = last;
        return seek_input(file, file.size) && stream_to_end(file, counter, tables);
    case parallel_outcome::changed:
        std::memset(&tables, 0, sizeof tables);
        counter = stream_counter{counter.tally};
        return seek_input(file, 0) && stream_to_end(file, counter, tables);
    case parallel_outcome::failed:
        break;
    }
    return false;
}
#endif

// Counts an input whose first block, `first_size` bytes, is in the working block. False at a read
// error.
bool count_long_stream(input_file& file, std::size_t first_size, unsigned processors,
                       contact_tables& tables) {
    stream_counter counter{&storage.tally};
    count_block(counter, storage.block, first_size, tables);
    if (first_size < block_size) {
        finish_stream(counter, tables);
        return true;
    }
#if !defined(_WIN32)
    if (file.regular && file.size > block_size) {
        const parallel_plan plan = plan_parallel_count(file.size - block_size, processors);
        if (plan.threads > 1) {
            return count_rest_in_parallel(file, block_size, plan, counter, tables);
        }
    }
#else
    (void)processors;
#endif
    return stream_to_end(file, counter, tables);
}

// The byte values of the short stream whose counts are in the tables, if the last stream counted
// was short.
symbol_set short_stream_symbols;
bool counted_short_stream = false;

void report(const contact_tables& tables) {
    score_table scores;
    score_symbols(tables, scores);
    print_assessment(tables, scores, stdout);
}

} // namespace

bool count_input(input_file& file, unsigned processors, contact_tables& tables) {
    const std::ptrdiff_t got = read_input(file, storage.block, block_size);
    if (got < 0) {
        return false;
    }
    const auto size = static_cast<std::size_t>(got);
    if (size <= short_stream_size) {
        // The whole stream: a full block would have been read if there were more.
        add_contacts(storage.block, size, tables, short_stream_symbols);
        counted_short_stream = true;
        return true;
    }
    return count_long_stream(file, size, processors, tables);
}

void release_counts(contact_tables& tables) {
    if (counted_short_stream) {
        clear_contacts(short_stream_symbols, tables);
        counted_short_stream = false;
    } else {
        std::memset(&tables, 0, sizeof tables);
    }
}

int analyse_file(const char* path) {
    input_file file;
    if (!open_input(path, file)) {
        std::fprintf(stderr, "** Error opening file %s\n", path);
        return 1;
    }
    contact_tables& tables = storage.tables;
    const bool counted = count_input(file, usable_processors(), tables);
    close_input(file);
    // A read error must not pass for the end of the file: a table of the bytes before it would be
    // a wrong result presented as a right one.
    if (counted) {
        report(tables);
    } else {
        std::fprintf(stderr, "** Error reading file %s\n", path);
    }
    release_counts(tables);
    return counted ? 0 : 1;
}

} // namespace nullscore
