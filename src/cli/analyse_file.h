// One file's run, from opening to report.
#pragma once

#include "contact_tables.h"
#include "platform.h"

namespace nullscore {

// Analyses the file at `path` and writes its report to standard output. Returns 0 when the file
// was analysed, 1 when it could not be opened or could not be read to its end; in that case one
// error line has gone to standard error and no report to standard output.
int analyse_file(const char* path);

// Counts `file`, freshly opened, from its start to its end into `tables`, which are all zero, using
// up to `processors` threads for a large regular file. Returns false at a read error. The counts
// hold one reading of each byte: a regular file that is cut short while read is counted again
// from its start, and bytes appended to it while it is read are counted after the rest.
// Not for concurrent use: the calling thread's working storage is shared between calls.
bool count_input(input_file& file, unsigned processors, contact_tables& tables);

// Returns tables filled by count_input to all zero, at a cost that follows what was counted.
void release_counts(contact_tables& tables);

} // namespace nullscore
