// The message text table: every text the program sets at run time, by index.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace zendril {

inline constexpr int kMessageCount = 63;

// Indexes of the table. The values are the table's order, which is the order
// of a translation text's message lines.
enum class MessageId : int {
    Done = 0,
    Failed = 1,
    Canceled = 2,
    AlreadyExists = 3,
    NotFound = 4,
    AccessDeniedRow = 5,
    FileCreateError = 6,
    FileOpenError = 7,
    FileReadError = 8,
    FileWriteError = 9,
    FileSeekError = 10,
    FileReadTimeoutRow = 11,
    Remaining = 12,
    Pause = 13,
    Resume = 14,
    ProgramDescription = 15,
    FileNotFound = 16,
    AccessDenied = 17,
    FileReadErrorLabel = 18,
    NewerOrInvalid = 19,
    Unknown = 20,
    SizeNotPositive = 21,
    SizeGreaterThanRemaining = 22,
    SizeInvalid = 23,
    ConfirmCancel = 24,
    FirstFileTooSmall = 25,
    AlreadyExistsQuoted = 26,
    ReplaceQuestion = 27,
    NotFoundQuoted = 28,
    CouldNotCreate = 29,
    CouldNotOpen = 30,
    WriteErrorMessage = 31,
    SeekErrorMessage = 32,
    ReadTimeoutMessage = 33,
    Success = 34,
    DoneWithErrors = 35,
    ErrorCode = 36,
    Installed = 37,
    InstallFailed = 38,
    RollBack = 39,
    Uninstalled = 40,
    UninstallFailed = 41,
    Associated = 42,
    AssociationFailed = 43,
    MergeVerb = 44,
    FirstPartType = 45,  // 45..53: file type names of .ZDP, .ZDP0 .. .ZDP7
    ReadErrorMessage = 54,
    Unverified = 55,
    CorruptedPart = 56,
    DoneButCorrupted = 57,
    NoPrivilege = 58,
    UnexpectedError = 59,
    ReportQuestion = 60,
    NewVersion = 61,
    DownloadQuestion = 62,
};
namespace msg {
using enum MessageId;
}  // namespace msg

// The file type name of .ZDP (kind 0) and .ZDP0 .. .ZDP7 (kinds 1..8).
constexpr MessageId operator+(MessageId first, int kind) {
    return static_cast<MessageId>(static_cast<int>(first) + kind);
}

// The text of id. Texts are UTF-8.
const std::string& MessageText(MessageId id);
// The text at a position of the table (0..62), as a translation text orders
// them: for code that walks the table in its stored order.
const std::string& MessageText(int position);

// The built-in English texts, whatever has been applied since.
const std::array<const char*, kMessageCount>& BuiltInMessageTexts();

// Replaces the entries in index order; a shorter list replaces only its own
// entries, extra entries are ignored. This is how a translation is applied.
void ReplaceMessageTexts(const std::vector<std::string>& texts);

// Restores the built-in texts (tests and the editor's English copy use it).
void ResetMessageTexts();

// printf-style filling of a table text: "%s" takes the next text, "%d" the
// next number, "%%" gives "%". Unknown directives are copied as they stand.
std::string FormatText(const std::string& pattern, const std::vector<std::string>& texts,
                       const std::vector<long long>& numbers);

// MessageText(index) filled with one path and/or one code.
std::string MessageWithPath(MessageId id, const std::string& path);
std::string MessageWithCode(MessageId id, long long code);

// Two table texts joined by one carriage return, filled once: the first "%s"
// with path, the "%d"s with code.
std::string JoinedMessage(MessageId first, MessageId second, const std::string& path,
                          long long code);

}  // namespace zendril
