// The update file the maker's site serves: its beginning is the newest
// version as four decimal numbers separated by ".", the fourth ending at the
// end of the line; whatever follows is ignored. Reading it and comparing it
// with the running program's version are plain functions, so they can be
// tested and fuzzed without a network.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zendril {

// What an update check reports to the window.
namespace update {
inline constexpr int NotChecked = 0;    // no connection, or the file could not be fetched
inline constexpr int UpToDate = 1;      // checked: nothing newer (or the file was empty)
inline constexpr int NewerVersion = 2;  // a newer version is available
}  // namespace update

struct ProgramVersion {
    uint32_t major = 0;
    uint32_t minor = 0;
    uint32_t release = 0;
    uint32_t build = 0;
};

// More than this is never read from the site: a broken or hostile server
// cannot make the program hold more. The version is at the very beginning.
inline constexpr size_t kUpdateFileLimit = 64 * 1024;

// One field of the file: a decimal number in the signed 32-bit range, with an
// optional sign, taken as unsigned (so "-1" is the largest value of all).
// Anything else is no number and takes own, the program's own field.
uint32_t VersionField(std::string_view text, uint32_t own);

// Compares the file's text with own, field by field. UpToDate or
// NewerVersion; nothing when the server's version is older or the text has
// fewer than four fields (the check then reports nothing at all).
std::optional<int> CompareUpdateVersion(std::string_view text, const ProgramVersion& own);

// The outcome of a whole download: opened says the file was fetched, text is
// what was read of it. An empty file fetched is UpToDate; nothing fetched is
// NotChecked.
std::optional<int> UpdateCheckResult(bool opened, std::string_view text, const ProgramVersion& own);

// Collects the bytes of the update file as they arrive, up to a limit.
class UpdateFileText {
  public:
    explicit UpdateFileText(size_t limit = kUpdateFileLimit) : limit_(limit) {}

    // Keeps as much of data as fits. False once the limit is reached: the
    // reader stops there and uses what it has.
    bool Append(std::string_view data);
    bool Full() const { return text_.size() >= limit_; }
    const std::string& Text() const { return text_; }

  private:
    size_t limit_;
    std::string text_;
};

}  // namespace zendril
