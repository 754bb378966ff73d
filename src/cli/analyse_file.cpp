#include "analyse_file.h"

#include "contact_tables.h"
#include "null_score.h"
#include "platform.h"
#include "report.h"

#include <cstdio> // std::fprintf, std::fclose, std::ferror

namespace nullscore {

int analyse_file(const char* path) {
    std::FILE* stream = open_input(path);
    if (stream == nullptr) {
        std::fprintf(stderr, "** Error opening file %s\n", path);
        return 1;
    }
    // Half a megabyte is too much for some threads' stacks; files are analysed one at a time, and
    // count_contacts zeroes the tables before each file.
    static contact_tables tables;
    count_contacts(stream, tables);
    // A read error must not pass for the end of the file: a table of the bytes before it would be
    // a wrong result presented as a right one.
    const bool read_failed = std::ferror(stream) != 0;
    std::fclose(stream);
    if (read_failed) {
        std::fprintf(stderr, "** Error reading file %s\n", path);
        return 1;
    }
    score_table scores;
    score_symbols(tables, scores);
    print_assessment(tables, scores, stdout);
    return 0;
}

} // namespace nullscore
