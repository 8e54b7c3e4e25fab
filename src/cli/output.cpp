#include "cli/output.h"

#include "core/fs/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

namespace zendril::cli {

namespace {

const char* gProgram = "zendril-cli";
bool gStdoutWasClosed = false;

// Escapes control characters; keepBreaks turns the table's "\r" into a line
// break.
std::string Escaped(const std::string& text, bool keepBreaks) {
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        if (c == '\r' && keepBreaks) {
            out += '\n';
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c < 0x20 || c == 0x7f) {
            static const char kHex[] = "0123456789abcdef";
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

}  // namespace

void GuardStandardStreams(const char* program) {
    gProgram = program;
    gStdoutWasClosed = (ReserveStandardStreams() & (1 << STDOUT_FILENO)) != 0;
    std::signal(SIGPIPE, SIG_IGN);
    // A file-size limit (ulimit -f) would otherwise kill the program in the
    // middle of a part; ignored, the write fails with EFBIG and is reported
    // like any failed write, and a merge removes its unfinished file.
    std::signal(SIGXFSZ, SIG_IGN);
}

int FinishOutput(int status) {
    int error = 0;
    errno = 0;
    const bool flushFailed = std::fflush(stdout) != 0;
    const int flushError = errno;
    if (flushFailed || std::ferror(stdout))
        error = flushError != 0 ? flushError : EIO;
    else if (gStdoutWasClosed)
        error = EBADF;
    if (error == 0)
        return status;
    std::fprintf(stderr, "%s: write error: %s\n", gProgram, std::strerror(error));
    return status == 0 ? 1 : status;
}

bool OutputIsErrorStream() {
    struct stat out, err;
    if (::fstat(STDOUT_FILENO, &out) != 0 || ::fstat(STDERR_FILENO, &err) != 0)
        return false;
    return out.st_dev == err.st_dev && out.st_ino == err.st_ino;
}

std::string ShownText(const std::string& text) {
    return Escaped(text, true);
}

std::string ShownName(const std::string& name) {
    return Escaped(name, false);
}

}  // namespace zendril::cli
