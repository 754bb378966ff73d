// The page's entry layer over the analysis library: a C interface that a WebAssembly host calls.
//
// A session holds everything one stream's analysis needs, the input block included, so the host
// copies each block of the stream into the session's block and counts it there; nothing in the
// module lives at file scope. The host reads the tables, the scores and the report straight out
// of the module's memory through the pointers below.
#include "contact_tables.h"
#include "null_score.h"
#include "report.h"

#include <cstddef> // std::size_t
#include <cstdint> // std::uint64_t
#include <cstdlib> // std::calloc, std::free
#include <span>    // std::span

#define NULLSCORE_EXPORT(name) extern "C" __attribute__((export_name(#name)))

namespace {

// A block the host fills per call. A mebibyte makes the cost of each call from the host vanish
// beside the counting, and keeps the session, tables and tally included, under 2 MiB.
constexpr std::size_t block_capacity = std::size_t{1} << 20;

struct session {
    nullscore::contact_tables tables;
    nullscore::pair_tally tally;
    nullscore::stream_counter counter;
    nullscore::score_table scores;
    std::size_t report_size;
    char report[nullscore::max_report_size];
    unsigned char block[block_capacity];
};

} // namespace

// A fresh session, its tables and tally all zero, or null when memory is exhausted.
NULLSCORE_EXPORT(nullscore_open_session) session* nullscore_open_session() {
    // calloc zeroes the tables and the tally, as a stream counter needs them.
    auto* opened = static_cast<session*>(std::calloc(1, sizeof(session)));
    if (opened != nullptr) {
        opened->counter.tally = &opened->tally;
    }
    return opened;
}

NULLSCORE_EXPORT(nullscore_close_session) void nullscore_close_session(session* closing) {
    std::free(closing);
}

NULLSCORE_EXPORT(nullscore_block_capacity) std::size_t nullscore_block_capacity() {
    return block_capacity;
}

NULLSCORE_EXPORT(nullscore_block) unsigned char* nullscore_block(session* current) {
    return current->block;
}

// Counts the first `size` bytes of the block as the stream's next bytes. A size beyond the
// block's capacity counts the whole block and no more.
NULLSCORE_EXPORT(nullscore_count_block)
void nullscore_count_block(session* current, std::size_t size) {
    const std::size_t counted = size < block_capacity ? size : block_capacity;
    nullscore::count_block(current->counter, current->block, counted, current->tables);
}

// Ends the stream, scores every counted symbol and writes the report; returns its length.
NULLSCORE_EXPORT(nullscore_finish) std::size_t nullscore_finish(session* current) {
    nullscore::finish_stream(current->counter, current->tables);
    nullscore::score_symbols(current->tables, current->scores);
    current->report_size =
        nullscore::format_assessment(current->tables, current->scores,
                                     std::span<char, nullscore::max_report_size>(current->report));
    return current->report_size;
}

NULLSCORE_EXPORT(nullscore_report) const char* nullscore_report(const session* current) {
    return current->report;
}

NULLSCORE_EXPORT(nullscore_symbol_counts)
const std::uint64_t* nullscore_symbol_counts(const session* current) {
    return current->tables.symbol_count;
}

// The pair counts, 256 rows of 256: [preceding * 256 + following].
NULLSCORE_EXPORT(nullscore_pair_counts)
const std::uint64_t* nullscore_pair_counts(const session* current) {
    return &current->tables.pair_count[0][0];
}

NULLSCORE_EXPORT(nullscore_total_count)
std::uint64_t nullscore_total_count(const session* current) {
    return current->tables.total_count;
}

// Meaningful only for the symbols whose count is non-zero, once the stream is finished.
NULLSCORE_EXPORT(nullscore_scores) const double* nullscore_scores(const session* current) {
    return current->scores.score;
}
