#include "contact_tables.h"
#include "reference.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

namespace nullscore {
namespace {

using testing::bytes_of;
using testing::counted;
using testing::nonzero_pairs;
using testing::nonzero_symbols;

TEST(contact_tables, worked_examples) {
    for (const auto& example : testing::worked_examples()) {
        if (!example.states_tables) {
            continue;
        }
        SCOPED_TRACE(example.name);
        const auto tables = counted(example.input);
        EXPECT_EQ(nonzero_symbols(*tables), example.symbols);
        EXPECT_EQ(nonzero_pairs(*tables), example.pairs);
        EXPECT_EQ(tables->total_count, example.total);
    }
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
            const auto expected = testing::counted_byte_at_a_time(input);
            temporary_stream stream;
            ASSERT_NE(stream.file, nullptr);
            ASSERT_EQ(std::fwrite(input.data(), 1, input.size(), stream.file), input.size());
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
