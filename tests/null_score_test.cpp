#include "null_score.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

namespace nullscore {
namespace {

using testing::bytes_of;
using testing::counted;

std::vector<unsigned char> run_of(std::size_t n, unsigned char byte) {
    return std::vector<unsigned char>(n, byte);
}

std::vector<unsigned char> joined(std::initializer_list<std::vector<unsigned char>> parts) {
    std::vector<unsigned char> all;
    for (const auto& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

score_table scored(const contact_tables& tables) {
    score_table scores{};
    score_symbols(tables, scores);
    return scores;
}

struct score_case {
    const char* name;
    std::vector<unsigned char> input;
    unsigned char symbol;
    double expected; // compared for equality: these scores are exact
    band verdict;
};

TEST(null_score, stated_scores_to_the_last_bit) {
    const score_case cases[] = {
        {"single byte", bytes_of("a"), 'a', 0.0, band::definitely_not_null},
        {"run of 2", run_of(2, 'q'), 'q', 1.0, band::probably_not_null},
        {"run of 4: on the 1.5 threshold", run_of(4, 'q'), 'q', 1.5, band::maybe_null},
        {"run of 20: on the 1.9 threshold", run_of(20, 'q'), 'q', 1.9, band::probably_null},
        {"baaaa: a", bytes_of("baaaa"), 'a', 1.7, band::maybe_null},
        {"baaaa: b on the 0.8 threshold", bytes_of("baaaa"), 'b', 0.8, band::probably_not_null},
        {"azzzz: z", bytes_of("azzzz"), 'z', 1.7, band::maybe_null},
        {"azzzz: a", bytes_of("azzzz"), 'a', 0.8, band::probably_not_null},
        {"ab: a", bytes_of("ab"), 'a', 0.5, band::definitely_not_null},
        {"ab: b", bytes_of("ab"), 'b', 0.5, band::definitely_not_null},
        {"leading newline", bytes_of("\nab"), '\n', 0.0, band::definitely_not_null},
        {"a b c*126: c", joined({bytes_of("ab"), run_of(126, 'c')}), 'c', 253.0 / 128,
         band::probably_null},
        {"a b c*126: b", joined({bytes_of("ab"), run_of(126, 'c')}), 'b', 127.0 / 128,
         band::probably_not_null},
        {"a b c*126: a", joined({bytes_of("ab"), run_of(126, 'c')}), 'a', 1.0 / 128,
         band::definitely_not_null},
        {"a b*80 c*47: b just below 1.2703125",
         joined({bytes_of("a"), run_of(80, 'b'), run_of(47, 'c')}), 'b', 1.2703125,
         band::probably_not_null},
        // One ulp below a threshold: extended-precision arithmetic would land on the threshold.
        {"just below 0.8", bytes_of("dfeabdcddfdcbaafadedaecafedcbafccef"), 'b',
         0.79999999999999993, band::definitely_not_null},
        {"just below 1.5", bytes_of("ebabaabcbdeebacbaddaebbadcbedcadbcaaaaba"), 'd',
         1.4999999999999998, band::questionable_null},
        {"a b*80 c*47: a", joined({bytes_of("a"), run_of(80, 'b'), run_of(47, 'c')}), 'a', 0.625,
         band::definitely_not_null},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto tables = counted(c.input);
        ASSERT_NE(tables->symbol_count[c.symbol], 0u);
        const double score = scored(*tables).score[c.symbol];
        EXPECT_EQ(score, c.expected);
        EXPECT_EQ(band_of(score), c.verdict);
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

// The score as defined, term by term over all 256 symbols, with nothing skipped or hoisted.
double score_as_defined(const contact_tables& tables, int r) {
    double score = 0.0;
    for (int s = 0; s < symbol_values; ++s) {
        const double f =
            static_cast<double>(tables.symbol_count[s]) / static_cast<double>(tables.total_count);
        const double before = static_cast<double>(tables.pair_count[s][r]) /
                              static_cast<double>(tables.symbol_count[r]);
        const double after = static_cast<double>(tables.pair_count[r][s]) /
                             static_cast<double>(tables.symbol_count[r]);
        score += f < before ? f : before;
        score += f < after ? f : after;
    }
    return score;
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
            const double expected = score_as_defined(*tables, r);
            ASSERT_EQ(scores.score[r], expected) << "trial " << trial << ", symbol " << r;
            ASSERT_GE(scores.score[r], 0.0);
            ASSERT_LE(scores.score[r], 2.0);
        }
    }
}

} // namespace
} // namespace nullscore
