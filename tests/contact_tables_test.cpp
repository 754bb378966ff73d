#include "contact_tables.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <utility>

namespace nullscore {
namespace {

using testing::bytes_of;
using testing::counted;

using symbol_counts = std::map<unsigned char, std::uint64_t>;
using pair_counts = std::map<std::pair<unsigned char, unsigned char>, std::uint64_t>;

symbol_counts nonzero_symbols(const contact_tables& tables) {
    symbol_counts found;
    for (int s = 0; s < symbol_values; ++s) {
        if (tables.symbol_count[s] != 0) {
            found[static_cast<unsigned char>(s)] = tables.symbol_count[s];
        }
    }
    return found;
}

pair_counts nonzero_pairs(const contact_tables& tables) {
    pair_counts found;
    for (int p = 0; p < symbol_values; ++p) {
        for (int q = 0; q < symbol_values; ++q) {
            if (tables.pair_count[p][q] != 0) {
                found[{static_cast<unsigned char>(p), static_cast<unsigned char>(q)}] =
                    tables.pair_count[p][q];
            }
        }
    }
    return found;
}

struct tables_case {
    const char* name;
    std::vector<unsigned char> input;
    symbol_counts symbols;
    pair_counts pairs;
    std::uint64_t total;
};

TEST(contact_tables, stated_cases) {
    const tables_case cases[] = {
        {"empty", {}, {}, {}, 0},
        {"separators break every contact", bytes_of("a b c"), {{'a', 1}}, {}, 1},
        {"leading newline", bytes_of("\nab"), {{'\n', 1}, {'b', 1}}, {{{'a', 'b'}, 1}}, 2},
        {"repeated word", bytes_of("ab ab ab"), {{'a', 1}, {'b', 3}}, {{{'a', 'b'}, 3}}, 4},
        {"newline between runs",
         bytes_of("ab\ncd"),
         {{'a', 1}, {'b', 1}, {'d', 1}},
         {{{'a', 'b'}, 1}, {{'c', 'd'}, 1}},
         3},
        {"0xff is an ordinary symbol", {0xff, 0xff}, {{0xff, 2}}, {{{0xff, 0xff}, 1}}, 2},
        {"high bytes form contacts",
         {0x80, 0x7f, 0x21},
         {{0x80, 1}, {0x7f, 1}, {0x21, 1}},
         {{{0x80, 0x7f}, 1}, {{0x7f, 0x21}, 1}},
         3},
        {"space is a separator, 0x21 is not",
         {0x21, 0x20, 0x21, 0x21},
         {{0x21, 2}},
         {{{0x21, 0x21}, 1}},
         2},
        {"a separator first byte is counted once",
         {0x00, 0x00, 'x', 'y'},
         {{0x00, 1}, {'y', 1}},
         {{{'x', 'y'}, 1}},
         2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto tables = counted(c.input);
        EXPECT_EQ(nonzero_symbols(*tables), c.symbols);
        EXPECT_EQ(nonzero_pairs(*tables), c.pairs);
        EXPECT_EQ(tables->total_count, c.total);
    }
}

// Byte at a time through getc, exactly as the counting is defined.
std::unique_ptr<contact_tables> counted_byte_by_byte(std::FILE* stream) {
    auto tables = std::make_unique<contact_tables>();
    int previous = std::getc(stream);
    if (previous == EOF) {
        return tables;
    }
    tables->total_count = 1;
    tables->symbol_count[previous] = 1;
    for (int byte = std::getc(stream); byte != EOF; byte = std::getc(stream)) {
        if (byte > 0x20 && previous > 0x20) {
            ++tables->total_count;
            ++tables->symbol_count[byte];
            ++tables->pair_count[previous][byte];
        }
        previous = byte;
    }
    return tables;
}

void expect_same_tables(const contact_tables& actual, const contact_tables& expected) {
    ASSERT_EQ(actual.total_count, expected.total_count);
    for (int p = 0; p < symbol_values; ++p) {
        ASSERT_EQ(actual.symbol_count[p], expected.symbol_count[p]) << "symbol " << p;
        for (int q = 0; q < symbol_values; ++q) {
            ASSERT_EQ(actual.pair_count[p][q], expected.pair_count[p][q]) << p << "," << q;
        }
    }
}

struct temporary_stream {
    std::FILE* file = std::tmpfile();
    ~temporary_stream() {
        if (file != nullptr) {
            std::fclose(file);
        }
    }
    temporary_stream() = default;
    temporary_stream(const temporary_stream&) = delete;
    temporary_stream& operator=(const temporary_stream&) = delete;
};

// Random inputs of many shapes, long enough to cross the reader's block boundaries, counted from a
// stream and from memory, against the byte-at-a-time definition.
TEST(contact_tables, matches_byte_at_a_time_counting) {
    std::mt19937_64 random(20261222);
    const std::size_t sizes[] = {1, 2, 3, 100, 65535, 65536, 65537, 200000, 1 << 20};
    struct alphabet {
        unsigned first;
        unsigned count;
    };
    // Every byte; separators mixed with symbols; the edge of the separator range; one symbol.
    const alphabet alphabets[] = {{0x00, 256}, {0x10, 40}, {0x1f, 3}, {'a', 1}};
    for (const std::size_t size : sizes) {
        for (const auto [first, count] : alphabets) {
            SCOPED_TRACE(::testing::Message() << "size " << size << ", first " << first);
            std::vector<unsigned char> input(size);
            for (auto& byte : input) {
                byte = static_cast<unsigned char>(first + random() % count);
            }
            temporary_stream stream;
            ASSERT_NE(stream.file, nullptr);
            ASSERT_EQ(std::fwrite(input.data(), 1, input.size(), stream.file), input.size());
            std::rewind(stream.file);
            const auto expected = counted_byte_by_byte(stream.file);
            std::rewind(stream.file);
            auto from_stream = std::make_unique<contact_tables>();
            auto tally = std::make_unique<pair_tally>();
            count_contacts(stream.file, *tally, *from_stream);
            EXPECT_FALSE(std::ferror(stream.file));
            expect_same_tables(*from_stream, *expected);
            expect_same_tables(*counted(input), *expected);
        }
    }
}

#if defined(__GLIBC__)
// A stream that hands out its bytes in short pieces, then fails.
struct failing_source {
    std::vector<unsigned char> bytes;
    std::size_t offset = 0;
};

ssize_t read_then_fail(void* cookie, char* buffer, std::size_t size) {
    auto& source = *static_cast<failing_source*>(cookie);
    if (source.offset == source.bytes.size()) {
        errno = EIO;
        return -1;
    }
    const std::size_t piece =
        std::min({size, std::size_t{7000}, source.bytes.size() - source.offset});
    std::memcpy(buffer, source.bytes.data() + source.offset, piece);
    source.offset += piece;
    return static_cast<ssize_t>(piece);
}

TEST(contact_tables, read_error_after_data_is_left_in_the_stream) {
    std::mt19937_64 random(3);
    failing_source source;
    source.bytes.resize(105000);
    for (auto& byte : source.bytes) {
        byte = static_cast<unsigned char>('a' + random() % 5);
    }
    std::FILE* stream = fopencookie(&source, "rb", {read_then_fail, nullptr, nullptr, nullptr});
    ASSERT_NE(stream, nullptr);
    auto tables = std::make_unique<contact_tables>();
    auto tally = std::make_unique<pair_tally>();
    count_contacts(stream, *tally, *tables);
    EXPECT_TRUE(std::ferror(stream));
    std::fclose(stream);
    // Every byte before the error was counted.
    EXPECT_EQ(tables->total_count, source.bytes.size());
}
#endif

TEST(contact_tables, counting_again_starts_from_zero) {
    auto tables = counted(bytes_of("xyzzy xyzzy"));
    count_contacts(nullptr, 0, *tables);
    EXPECT_TRUE(nonzero_symbols(*tables).empty());
    EXPECT_TRUE(nonzero_pairs(*tables).empty());
    EXPECT_EQ(tables->total_count, 0u);
}

} // namespace
} // namespace nullscore
