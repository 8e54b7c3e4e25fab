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

void AppendHex(std::string& out, unsigned char c) {
    static const char kHex[] = "0123456789abcdef";
    out += "\\x";
    out += kHex[c >> 4];
    out += kHex[c & 15];
}

// Length of the well-formed UTF-8 sequence at text[at] (lead byte 0xC2 to
// 0xF4), or 0 when the bytes there are not one.
size_t Utf8SequenceAt(const std::string& text, size_t at) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[at + k]); };
    const unsigned char lead = byte(0);
    size_t length = 0;
    unsigned char low = 0x80, high = 0xbf;  // the second byte's range
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        low = lead == 0xe0 ? 0xa0 : 0x80;
        high = lead == 0xed ? 0x9f : 0xbf;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        low = lead == 0xf0 ? 0x90 : 0x80;
        high = lead == 0xf4 ? 0x8f : 0xbf;
    } else {
        return 0;
    }
    if (at + length > text.size() || byte(1) < low || byte(1) > high)
        return 0;
    for (size_t k = 2; k < length; ++k) {
        if (byte(k) < 0x80 || byte(k) > 0xbf)
            return 0;
    }
    return length;
}

// Escapes control characters; keepBreaks turns the table's "\r" into a line
// break. The C1 controls U+0080 to U+009F (CSI, OSC, ...) act on a terminal
// as ESC sequences do: escaped byte by byte, as UTF-8 (C2 80 to C2 9F) and as
// single bytes 0x80 to 0x9F outside a well-formed sequence (which a terminal
// in a one-byte character set reads as those controls). Other text, valid
// UTF-8 or not, is kept as it is.
std::string Escaped(const std::string& text, bool keepBreaks) {
    std::string out;
    out.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        const auto c = static_cast<unsigned char>(text[at]);
        if (c >= 0x80) {
            const size_t length = Utf8SequenceAt(text, at);
            if (length == 2 && c == 0xc2 && static_cast<unsigned char>(text[at + 1]) <= 0x9f) {
                AppendHex(out, c);
                AppendHex(out, static_cast<unsigned char>(text[at + 1]));
            } else if (length > 0) {
                out.append(text, at, length);
            } else if (c <= 0x9f) {
                AppendHex(out, c);
            } else {
                out += static_cast<char>(c);
            }
            at += length > 0 ? length : 1;
            continue;
        }
        if (c == '\r' && keepBreaks) {
            out += '\n';
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c < 0x20 || c == 0x7f) {
            AppendHex(out, c);
        } else {
            out += static_cast<char>(c);
        }
        ++at;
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

bool StandardOutputWasClosed() {
    return gStdoutWasClosed;
}

int FinishOutput(int status) {
    int error = 0;
    const bool flushFailed = std::fflush(stdout) != 0;
    const int flushError = flushFailed ? errno : 0;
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

int UsageError(const char* program, const std::string& text) {
    std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", program,
                 ShownName(text).c_str(), program);
    return 2;
}

}  // namespace zendril::cli
