// The SHA-256 list reader: the bytes are read whole and in pieces (the first
// byte's low six bits set the piece length), which must give the same lines;
// every line kept has a name that stays in the list's folder, every other
// line is reported once; and what is kept, written out again, reads back the
// same. The first byte's top two bits bound the lines as a set's list is
// bound (none, or 3, 6 or 9 lines): nothing past the bound is kept, and the
// cut is reported once, after every other problem.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/integrity/sha256_list.h"

namespace {

bool Same(const zendril::Sha256List& a, const zendril::Sha256List& b) {
    if (a.entries.size() != b.entries.size() || a.problems.size() != b.problems.size())
        return false;
    for (size_t k = 0; k < a.entries.size(); ++k) {
        if (a.entries[k].name != b.entries[k].name || a.entries[k].digest != b.entries[k].digest)
            return false;
    }
    for (size_t k = 0; k < a.problems.size(); ++k) {
        if (a.problems[k].line != b.problems[k].line || a.problems[k].fault != b.problems[k].fault)
            return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const size_t piece = 1 + data[0] % 64;
    const int bound = data[0] >> 6;
    const int64_t maxLines = bound == 0 ? zendril::kAnyListLines : 3 * bound;
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);

    const zendril::Sha256List whole = zendril::ParseSha256List(text, maxLines);
    zendril::Sha256ListParser parser(maxLines);
    for (size_t at = 0; at < text.size() && !parser.Full(); at += piece)
        parser.Feed(text.substr(at, piece));
    const zendril::Sha256List pieces = parser.Finish();
    if (!Same(whole, pieces))
        std::abort();

    int64_t lines = 0;
    for (char c : text) lines += c == '\n';
    lines += !text.empty() && text.back() != '\n';
    int64_t last = 0;
    size_t cuts = 0;
    for (const zendril::ListLineProblem& problem : whole.problems) {
        if (problem.line < last || problem.line < 1 || problem.line > lines)
            std::abort();
        last = problem.line;
        if (problem.fault == zendril::ListLineFault::BeyondSet) {
            // Said once, where reading stopped: within the bound's lines or
            // just past them, and after every line that was read.
            if (++cuts > 1 || problem.line > maxLines + 1 || &problem != &whole.problems.back())
                std::abort();
        } else if (problem.line > maxLines) {
            std::abort();
        }
    }
    for (const zendril::Sha256Entry& entry : whole.entries) {
        if (!zendril::ValidListName(entry.name) || entry.name.find('/') != std::string::npos)
            std::abort();
        if (entry.line < 1 || entry.line > lines || entry.line > maxLines ||
            whole.Find(entry.name) != &entry)
            std::abort();
    }
    // A list the bound does not cut is read as without one.
    if (cuts == 0 && !Same(whole, zendril::ParseSha256List(text)))
        std::abort();

    const zendril::Sha256List again =
        zendril::ParseSha256List(zendril::FormatSha256List(whole.entries));
    if (!again.problems.empty() || again.entries.size() != whole.entries.size())
        std::abort();
    for (size_t k = 0; k < again.entries.size(); ++k) {
        if (again.entries[k].name != whole.entries[k].name ||
            again.entries[k].digest != whole.entries[k].digest)
            std::abort();
    }
    return 0;
}
