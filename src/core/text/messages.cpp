/*
 * Keeps the message texts in a changeable table that starts as a copy of the built-in English
 * ones, and fills their placeholders. Lookups read the changeable table, so a translation applied
 * by ReplaceMessageTexts shows in the next lookup, while the built-in texts stay as they are. The
 * table has no lock: replace or reset it only while no other thread reads texts.
 */
#include "core/text/messages.h"

#include "core/text/trace.h"
#include "core/text/trace_ids.h"
#include "core/text/version.h"

namespace zendril {
namespace {

// The order must match the values of MessageId; an exchanged pair compiles and shows the wrong
// text. A translated or edited text should keep the placeholders its callers fill.
constexpr std::array<const char*, kMessageCount> kBuiltIn = {
    "Done",
    "Failed",
    "Canceled",
    "Already Exists",
    "Not Found",
    "Access Denied",
    "File Create Error (%d)",
    "File Open Error (%d)",
    "File Read Error (%d)",
    "File Write Error (%d)",
    "File Seek Error (%d)",
    "File Read Timeout (%d)",
    "Remaining",
    "Pause",
    "Resume",
    "Split files and merge them by this program.",
    "File not found",
    "Access denied",
    "File read error",
    "Newer or Invalid file",
    "Unknown",
    "File size must be greater than zero.",
    "File size is greater than remaining size.",
    "File size is invalid.",
    "Are you sure you want to cancel operation?",
    "First file must be at least %d bytes.",
    "\"%s\" already exists.",
    "Do you want to replace it?",
    "\"%s\" not found.",
    "Could not create file \"%s\".",
    "Could not open file \"%s\".",
    "An error occurred while writing data to file.",
    "An error occurred while seeking the file.",
    "File read timeout.",
    "Operation was done successfully.",
    "Operation was done, but there were some errors.",
    "Error Code: %d",
    ZENDRIL_NAME_AND_VERSION " was successfully installed.",
    ZENDRIL_NAME_AND_VERSION " installation was unsuccessful.",
    "Roll back changes?",
    ZENDRIL_NAME_AND_VERSION " was successfully uninstalled.",
    ZENDRIL_NAME_AND_VERSION " removal failed.",
    "ZDP extension successfully associated.",
    "ZDP extension association failed.",
    "&Merge",
    "1st Part File",
    "2nd Part File",
    "3rd Part File",
    "4th Part File",
    "5th Part File",
    "6th Part File",
    "7th Part File",
    "8th Part File",
    "9th Part File",
    "An error occurred while reading file.",
    "Unverified (%d)",
    "Corrupted Part",
    "Operation was done, but the file is corrupted.",
    "You do not have the proper privilege level.",
    "Unexpected error:",
    "Do you want to report this error?",
    "A new version of this program is available.",
    "Do you want to download it now?",
};

// Built on the first call, so it is ready even for code that runs during static initialization.
std::array<std::string, kMessageCount>& Table() {
    static std::array<std::string, kMessageCount> table = [] {
        std::array<std::string, kMessageCount> t;
        for (int i = 0; i < kMessageCount; ++i) t[i] = kBuiltIn[i];
        return t;
    }();
    return table;
}

}  // namespace

// at() throws std::out_of_range for a bad position; a negative one becomes a huge index and throws
// too. The reference stays valid, but its text changes when the table is replaced or reset.
const std::string& MessageText(int position) {
    TracePoint(trace::MessageText);
    return Table().at(static_cast<size_t>(position));
}

const std::string& MessageText(MessageId id) {
    return MessageText(static_cast<int>(id));
}

const std::array<const char*, kMessageCount>& BuiltInMessageTexts() {
    return kBuiltIn;
}

// Positions past the end of texts keep what they hold now, which may be an earlier translation;
// call ResetMessageTexts first if they should be English.
void ReplaceMessageTexts(const std::vector<std::string>& texts) {
    auto& table = Table();
    for (size_t i = 0; i < texts.size() && i < table.size(); ++i) table[i] = texts[i];
}

void ResetMessageTexts() {
    auto& table = Table();
    for (int i = 0; i < kMessageCount; ++i) table[i] = kBuiltIn[i];
}

// Texts and numbers are counted separately, each taken from left to right. Filled-in text is not
// scanned again, so a path containing "%d" stays as it is.
std::string FormatText(const std::string& pattern, const std::vector<std::string>& texts,
                       const std::vector<long long>& numbers) {
    std::string out;
    out.reserve(pattern.size() + 32);
    size_t nextText = 0;
    size_t nextNumber = 0;
    for (size_t i = 0; i < pattern.size(); ++i) {
        char c = pattern[i];
        if (c != '%' || i + 1 >= pattern.size()) {
            out += c;
            continue;
        }
        char d = pattern[i + 1];
        if (d == '%') {
            out += '%';
            ++i;
        } else if (d == 's') {
            // With no text left the directive disappears from the output; "%d" behaves the same
            // when numbers run out.
            if (nextText < texts.size())
                out += texts[nextText++];
            ++i;
        } else if (d == 'd') {
            if (nextNumber < numbers.size())
                out += std::to_string(numbers[nextNumber++]);
            ++i;
        } else {
            // Copies just the "%"; the next character goes through the loop as ordinary text.
            out += c;
        }
    }
    return out;
}

std::string MessageWithPath(MessageId id, const std::string& path) {
    return FormatText(MessageText(id), {path}, {});
}

std::string MessageWithCode(MessageId id, long long code) {
    return FormatText(MessageText(id), {}, {code});
}

std::string JoinedMessage(MessageId first, MessageId second, const std::string& path,
                          long long code) {
    // The code is given twice because both halves may hold a "%d". The path is given once, so a
    // second "%s" would come out empty.
    return FormatText(MessageText(first) + "\r" + MessageText(second), {path}, {code, code});
}

}  // namespace zendril
