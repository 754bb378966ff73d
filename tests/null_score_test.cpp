#include "null_score.h"
#include "reference.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

namespace nullscore {
namespace {

using testing::counted;

std::vector<unsigned char> run_of(std::size_t n, unsigned char byte) {
    return std::vector<unsigned char>(n, byte);
}

score_table scored(const contact_tables& tables) {
    score_table scores{};
    score_symbols(tables, scores);
    return scores;
}

TEST(null_score, worked_examples_to_the_last_bit) {
    for (const auto& example : testing::worked_examples()) {
        const auto tables = counted(example.input);
        const score_table scores = scored(*tables);
        for (const auto& stated : example.scores) {
            SCOPED_TRACE(example.name + ", symbol " + std::to_string(stated.symbol));
            ASSERT_NE(tables->symbol_count[stated.symbol], 0u);
            const double score = scores.score[stated.symbol];
            EXPECT_EQ(score, stated.value);
            EXPECT_EQ(band_label(band_of(score)), stated.label);
        }
    }
}

TEST(null_score, runs_of_equal_bytes_score_two_n_minus_one_over_n) {
    for (std::size_t n = 1; n <= 200; ++n) {
        const auto tables = counted(run_of(n, 'z'));
        const double score = scored(*tables).score['z'];
        // The score is x + x with x = (n - 1) / n rounded once; doubling is exact, so it equals
        // 2(n - 1) / n rounded once.
        EXPECT_EQ(score, 2.0 * static_cast<double>(n - 1) / static_cast<double>(n)) << "n = " << n;
    }
}

TEST(null_score, bands_are_closed_below) {
    const struct {
        double score;
        band verdict;
    } cases[] = {
        {2.0, band::probably_null},
        {1.9, band::probably_null},
        {std::nextafter(1.9, 0.0), band::maybe_null},
        {1.5, band::maybe_null},
        {std::nextafter(1.5, 0.0), band::questionable_null},
        {1.3, band::questionable_null},
        {std::nextafter(1.3, 0.0), band::probably_not_null},
        {0.8, band::probably_not_null},
        {std::nextafter(0.8, 0.0), band::definitely_not_null},
        {0.0, band::definitely_not_null},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(band_of(c.score), c.verdict) << c.score;
    }
    EXPECT_STREQ(band_label(band::probably_null), "Probably null");
    EXPECT_STREQ(band_label(band::definitely_not_null), "definitely not null");
}

TEST(null_score, counts_convert_to_the_nearest_double) {
    constexpr std::uint64_t two_32 = std::uint64_t{1} << 32;
    constexpr std::uint64_t two_53 = std::uint64_t{1} << 53;
    constexpr std::uint64_t two_63 = std::uint64_t{1} << 63;
    const struct {
        std::uint64_t count;
        double expected;
    } cases[] = {
        {0, 0.0},
        {1, 1.0},
        {two_32 - 1, 4294967295.0},
        {two_32, 4294967296.0},
        {two_32 + 5, 4294967301.0},
        {two_53 - 1, 9007199254740991.0},
        {two_53 + 1, 9007199254740992.0},            // half-way: to the even neighbour below
        {two_53 + 3, 9007199254740996.0},            // half-way: to the even neighbour above
        {two_63 + 1024, 9223372036854775808.0},      // half an ulp above 2^63: stays
        {two_63 + 1025, 9223372036854777856.0},      // just past half: up
        {~std::uint64_t{0}, 18446744073709551616.0}, // rounds up to 2^64
    };
    for (const auto& c : cases) {
        EXPECT_EQ(count_as_double(c.count), c.expected) << c.count;
    }
    // The direct conversion rounds to nearest too.
    std::mt19937_64 random(11);
    for (int trial = 0; trial < 100000; ++trial) {
        const std::uint64_t count = random() >> (random() % 64);
        ASSERT_EQ(count_as_double(count), static_cast<double>(count)) << count;
    }
}

TEST(null_score, matches_the_definition_bit_for_bit_on_random_streams) {
    std::mt19937_64 random(7);
    for (int trial = 0; trial < 300; ++trial) {
        const auto size = static_cast<std::size_t>(random() % 5000);
        const auto first = static_cast<unsigned>(random() % 0x40);
        const auto count = 1 + static_cast<unsigned>(random() % 60);
        std::vector<unsigned char> input(size);
        for (auto& byte : input) {
            byte = static_cast<unsigned char>(first + random() % count);
        }
        const auto tables = counted(input);
        const score_table scores = scored(*tables);
        for (int r = 0; r < symbol_values; ++r) {
            if (tables->symbol_count[r] == 0) {
                continue;
            }
            const double expected = testing::score_as_defined(*tables, r);
            ASSERT_EQ(scores.score[r], expected) << "trial " << trial << ", symbol " << r;
            ASSERT_GE(scores.score[r], 0.0);
            ASSERT_LE(scores.score[r], 2.0);
        }
    }
}

} // namespace
} // namespace nullscore
