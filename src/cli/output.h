// What zendril-cli writes to its standard streams: rows and the success
// message on standard output, errors and warnings on standard error, and a
// run whose output was lost ends with an error status.
#pragma once

#include <string>

namespace zendril::cli {

// Called first in main(). A closed standard stream gets /dev/null in its
// place, so that no part or destination file the run opens can take its
// number and receive the program's output; a closed standard output still
// ends the run with an error. SIGPIPE is ignored: a reader that goes away
// makes writes fail, which is reported at the end, instead of killing the
// program in the middle of a part. SIGXFSZ likewise: a write past a file-size
// limit fails with EFBIG and is reported as a write error.
void GuardStandardStreams(const char* program);

// Flushes standard output. When anything written to it was lost (a full
// disk, a closed pipe, a closed stream), says so on standard error and
// returns 1 in place of a 0; other statuses are kept.
int FinishOutput(int status);

// Standard output was closed when the program started (it writes into
// /dev/null since).
bool StandardOutputWasClosed();

// True when standard output and standard error are the same file (one
// terminal, say): a line meant for both is written only once.
bool OutputIsErrorStream();

// A file name or message as one line of a terminal: control characters,
// C0 and C1 alike, are written as C escapes ("\n", "\t", "\x1b", "\xc2\x9b"
// for U+009B), so a hostile name can neither break a line nor move the
// cursor. "\r" in a message text is the
// table's line break and becomes a real one.
std::string ShownText(const std::string& text);
std::string ShownName(const std::string& name);

// A command line that cannot be run: one line saying what is wrong, one
// pointing at the help of `program` ("zendril-cli" or "zendril-cli split");
// returns the exit status 2.
int UsageError(const char* program, const std::string& text);

}  // namespace zendril::cli
