// One file's run, from opening to report.
#pragma once

namespace nullscore {

// Analyses the file at `path` and writes its report to standard output. Returns 0 when the file
// was analysed, 1 when it could not be opened or could not be read to its end; in that case one
// error line has gone to standard error and no report to standard output.
int analyse_file(const char* path);

} // namespace nullscore
