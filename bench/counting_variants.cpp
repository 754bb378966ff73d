// Ways of counting adjacent pairs, measured against each other on text-like and on random bytes.
// The tool's tally_pairs is the last one; the others are the alternatives it was chosen from.
// Run: build/bench/counting_variants

#include "contact_tables.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string_view>
#include <vector>

namespace {

constexpr std::size_t input_size = std::size_t{16} << 20;
// Read-buffer sized pieces, as the tool counts them.
constexpr std::size_t piece_size = std::size_t{128} << 10;

std::vector<unsigned char> text_input() {
    static constexpr std::string_view words[] = {
        "the",  "of",     "and",   "to",      "a",       "in",    "that",  "cipher", "is",
        "was",  "he",     "for",   "it",      "with",    "as",    "his",   "on",     "be",
        "at",   "by",     "I",     "this",    "had",     "not",   "are",   "but",    "from",
        "or",   "have",   "an",    "they",    "which",   "one",   "you",   "were",   "letter",
        "her",  "all",    "she",   "there",   "would",   "their", "we",    "him",    "been",
        "has",  "when",   "who",   "will",    "more",    "no",    "if",    "out",    "so",
        "said", "what",   "up",    "its",     "about",   "into",  "than",  "them",   "can",
        "only", "other",  "new",   "some",    "could",   "time",  "these", "two",    "may",
        "then", "do",     "first", "any",     "my",      "now",   "such",  "like",   "our",
        "over", "man",    "me",    "even",    "most",    "made",  "after", "also",   "did",
        "many", "before", "must",  "through", "back",    "years", "where", "much",   "your",
        "way",  "well",   "down",  "should",  "because", "each",  "just",  "those",  "people"};
    std::mt19937_64 random(1);
    std::vector<unsigned char> text;
    text.reserve(input_size + 16);
    std::size_t line = 0;
    while (text.size() < input_size) {
        const std::string_view word = words[random() % std::size(words)];
        text.insert(text.end(), word.begin(), word.end());
        line += word.size() + 1;
        text.push_back(line > 70 ? '\n' : ' ');
        line = line > 70 ? 0 : line;
    }
    text.resize(input_size);
    return text;
}

std::vector<unsigned char> random_input() {
    std::mt19937_64 random(2);
    std::vector<unsigned char> bytes(input_size);
    for (auto& byte : bytes) {
        byte = static_cast<unsigned char>(random());
    }
    return bytes;
}

const std::vector<unsigned char>& input(int kind) {
    static const auto text = text_input();
    static const auto noise = random_input();
    return kind == 0 ? text : noise;
}

// Each variant counts one piece, given the byte before it.
using variant = void (*)(unsigned char previous, const unsigned char* bytes, std::size_t size);

std::uint64_t wide[256][256];
std::uint32_t narrow[256 * 256];
std::uint32_t interleaved[2][256 * 256];
std::uint32_t mapped[224 * 224];

// 64-bit counters, byte after byte.
void chain_64(unsigned char previous, const unsigned char* bytes, std::size_t size) {
    unsigned last = previous;
    for (std::size_t i = 0; i < size; ++i) {
        ++wide[last][bytes[i]];
        last = bytes[i];
    }
}

// 32-bit counters, byte after byte.
void chain_32(unsigned char previous, const unsigned char* bytes, std::size_t size) {
    unsigned last = previous;
    for (std::size_t i = 0; i < size; ++i) {
        ++narrow[last << 8 | bytes[i]];
        last = bytes[i];
    }
}

// Every separator mapped to one row and column, so the table is 224 x 224.
void mapped_224(unsigned char previous, const unsigned char* bytes, std::size_t size) {
    auto map = [](unsigned byte) { return byte <= 0x20 ? 0u : byte - 0x20; };
    unsigned last = map(previous);
    for (std::size_t i = 0; i < size; ++i) {
        const unsigned next = map(bytes[i]);
        ++mapped[last * 224 + next];
        last = next;
    }
}

// Two tables, even and odd positions, so repeated pairs do not wait on each other.
void interleaved_2(unsigned char previous, const unsigned char* bytes, std::size_t size) {
    unsigned last = previous;
    std::size_t i = 0;
    for (; i + 2 <= size; i += 2) {
        ++interleaved[0][last << 8 | bytes[i]];
        ++interleaved[1][unsigned{bytes[i]} << 8 | bytes[i + 1]];
        last = bytes[i + 1];
    }
    for (; i < size; ++i) {
        ++narrow[last << 8 | bytes[i]];
        last = bytes[i];
    }
}

// Two bytes per index, unrolled four times.
void unrolled_4(unsigned char previous, const unsigned char* bytes, std::size_t size) {
    unsigned last = previous;
    std::size_t i = 0;
    for (; i + 4 <= size; i += 4) {
        ++narrow[last << 8 | bytes[i]];
        ++narrow[unsigned{bytes[i]} << 8 | bytes[i + 1]];
        ++narrow[unsigned{bytes[i + 1]} << 8 | bytes[i + 2]];
        ++narrow[unsigned{bytes[i + 2]} << 8 | bytes[i + 3]];
        last = bytes[i + 3];
    }
    for (; i < size; ++i) {
        ++narrow[last << 8 | bytes[i]];
        last = bytes[i];
    }
}

auto tally = std::make_unique<nullscore::pair_tally>();

// The tool's own: eight pairs from the windows of one 8-byte load.
void word_at_a_time(unsigned char previous, const unsigned char* bytes, std::size_t size) {
    nullscore::tally_pairs(previous, bytes, size, *tally);
}

void run(benchmark::State& state, variant count) {
    const auto& bytes = input(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        unsigned char previous = 0;
        for (std::size_t at = 0; at < bytes.size(); at += piece_size) {
            count(previous, bytes.data() + at, piece_size);
            previous = bytes[at + piece_size - 1];
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
    state.SetLabel(state.range(0) == 0 ? "text" : "random bytes");
    // The counters would overflow after about 4 GiB; start again from zero now and then.
    std::memset(narrow, 0, sizeof narrow);
    std::memset(interleaved, 0, sizeof interleaved);
    std::memset(mapped, 0, sizeof mapped);
    std::memset(tally->count, 0, sizeof tally->count);
}

} // namespace

BENCHMARK_CAPTURE(run, chain_64, chain_64)->Arg(0)->Arg(1);
BENCHMARK_CAPTURE(run, chain_32, chain_32)->Arg(0)->Arg(1);
BENCHMARK_CAPTURE(run, mapped_224, mapped_224)->Arg(0)->Arg(1);
BENCHMARK_CAPTURE(run, interleaved_2, interleaved_2)->Arg(0)->Arg(1);
BENCHMARK_CAPTURE(run, unrolled_4, unrolled_4)->Arg(0)->Arg(1);
BENCHMARK_CAPTURE(run, word_at_a_time, word_at_a_time)->Arg(0)->Arg(1);

BENCHMARK_MAIN();
