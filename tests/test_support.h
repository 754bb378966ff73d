// Helpers shared by the unit tests: counting a test's bytes, and the worked examples.
#pragma once

#include "contact_tables.h"
#include "reference.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nullscore::testing {

inline std::vector<unsigned char> bytes_of(std::string_view text) {
    return {text.begin(), text.end()};
}

// The tables are too large for a test's stack.
inline std::unique_ptr<contact_tables> counted(const std::vector<unsigned char>& bytes) {
    auto tables = std::make_unique<contact_tables>();
    count_contacts(bytes.data(), bytes.size(), *tables);
    return tables;
}

using symbol_counts = std::map<unsigned char, std::uint64_t>;
using pair_counts = std::map<std::pair<unsigned char, unsigned char>, std::uint64_t>;

inline symbol_counts nonzero_symbols(const contact_tables& tables) {
    symbol_counts found;
    for (int s = 0; s < symbol_values; ++s) {
        if (tables.symbol_count[s] != 0) {
            found[static_cast<unsigned char>(s)] = tables.symbol_count[s];
        }
    }
    return found;
}

inline pair_counts nonzero_pairs(const contact_tables& tables) {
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

// One report row: the raw symbol byte, its value in hex, the printed score and the band's label.
inline std::string report_row(unsigned char symbol, std::string_view score,
                              std::string_view label) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string row = "    ";
    row += static_cast<char>(symbol);
    row += "   (0x";
    row += digits[symbol >> 4];
    row += digits[symbol & 0xf];
    row += ")   ";
    row += score;
    row += "   ";
    row += label;
    row += '\n';
    return row;
}

struct stated_score {
    unsigned char symbol;
    double value; // exact: compared for equality
    std::string label;
};

// One worked example from worked_examples.txt; what it does not state is left empty.
struct worked_example {
    std::string name;
    std::vector<unsigned char> input;
    bool states_report = false;
    std::string rows;                             // the report after its header lines
    std::map<unsigned char, std::string> printed; // each row's printed score
    std::vector<stated_score> scores;
    bool states_tables = false;
    symbol_counts symbols;
    pair_counts pairs;
    std::uint64_t total = 0;
};

[[noreturn]] inline void bad_example_line(std::string_view line) {
    throw std::runtime_error("worked examples: cannot read line: " + std::string(line));
}

inline int hex_digit(char digit) {
    if (digit >= '0' && digit <= '9') {
        return digit - '0';
    }
    if (digit >= 'a' && digit <= 'f') {
        return digit - 'a' + 10;
    }
    if (digit >= 'A' && digit <= 'F') {
        return digit - 'A' + 10;
    }
    return -1;
}

// Decodes one byte at the start of `text` (a character, \xHH or \\) and drops it from `text`.
inline unsigned char take_byte(std::string_view& text, std::string_view line) {
    if (text.empty()) {
        bad_example_line(line);
    }
    if (text[0] != '\\') {
        const auto byte = static_cast<unsigned char>(text[0]);
        text.remove_prefix(1);
        return byte;
    }
    if (text.size() >= 2 && text[1] == '\\') {
        text.remove_prefix(2);
        return '\\';
    }
    if (text.size() < 4 || text[1] != 'x' || hex_digit(text[2]) < 0 || hex_digit(text[3]) < 0) {
        bad_example_line(line);
    }
    const auto byte = static_cast<unsigned char>(hex_digit(text[2]) * 16 + hex_digit(text[3]));
    text.remove_prefix(4);
    return byte;
}

inline std::uint64_t take_number(std::string_view& text, std::string_view line) {
    std::size_t digits = 0;
    std::uint64_t value = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
        value = value * 10 + static_cast<std::uint64_t>(text[digits] - '0');
        ++digits;
    }
    if (digits == 0) {
        bad_example_line(line);
    }
    text.remove_prefix(digits);
    return value;
}

// The next space-separated word of `text`, dropped from it with the space after it.
inline std::string_view take_word(std::string_view& text) {
    const std::size_t end = std::min(text.find(' '), text.size());
    const std::string_view word = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    return word;
}

inline unsigned char take_symbol(std::string_view& text, std::string_view line) {
    std::string_view word = take_word(text);
    const unsigned char symbol = take_byte(word, line);
    if (!word.empty()) {
        bad_example_line(line);
    }
    return symbol;
}

inline std::vector<unsigned char> decode_input(std::string_view text, std::string_view line) {
    std::vector<unsigned char> bytes;
    while (!text.empty()) {
        if (text[0] == '{' && !bytes.empty()) {
            text.remove_prefix(1);
            const std::uint64_t times = take_number(text, line);
            if (times == 0 || text.empty() || text[0] != '}') {
                bad_example_line(line);
            }
            text.remove_prefix(1);
            bytes.insert(bytes.end(), static_cast<std::size_t>(times - 1), bytes.back());
        } else {
            bytes.push_back(take_byte(text, line));
        }
    }
    return bytes;
}

inline void read_example_line(std::string_view line, worked_example& example) {
    std::string_view rest = line;
    const std::string_view keyword = take_word(rest);
    if (keyword == "input") {
        example.input = decode_input(rest, line);
    } else if (keyword == "report") {
        example.states_report = true;
    } else if (keyword == "row") {
        const unsigned char symbol = take_symbol(rest, line);
        const std::string_view score = take_word(rest);
        example.rows += report_row(symbol, score, rest);
        example.printed[symbol] = score;
    } else if (keyword == "score") {
        const unsigned char symbol = take_symbol(rest, line);
        const std::string value(take_word(rest));
        example.scores.push_back({symbol, std::strtod(value.c_str(), nullptr), std::string(rest)});
    } else if (keyword == "symbol") {
        const unsigned char symbol = take_symbol(rest, line);
        example.symbols[symbol] = take_number(rest, line);
    } else if (keyword == "pair") {
        const unsigned char preceding = take_symbol(rest, line);
        const unsigned char following = take_symbol(rest, line);
        example.pairs[{preceding, following}] = take_number(rest, line);
    } else if (keyword == "total") {
        example.states_tables = true;
        example.total = take_number(rest, line);
    } else {
        bad_example_line(line);
    }
}

// The worked examples, in file order. The file's path comes from the build.
inline std::vector<worked_example> worked_examples() {
    std::ifstream file(NULLSCORE_WORKED_EXAMPLES);
    if (!file) {
        throw std::runtime_error("cannot open " NULLSCORE_WORKED_EXAMPLES);
    }
    std::vector<worked_example> examples;
    for (std::string line; std::getline(file, line);) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        if (line.starts_with("example ")) {
            examples.emplace_back().name = line.substr(8);
        } else if (examples.empty()) {
            bad_example_line(line);
        } else {
            read_example_line(line, examples.back());
        }
    }
    return examples;
}

} // namespace nullscore::testing
