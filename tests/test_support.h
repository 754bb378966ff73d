// Helpers shared by the unit tests.
#pragma once

#include "contact_tables.h"

#include <memory>
#include <string_view>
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

} // namespace nullscore::testing
