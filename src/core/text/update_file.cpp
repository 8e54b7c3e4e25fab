/*
 * Decides from the downloaded text whether a newer version exists. UpdateFileText gathers the
 * bytes up to its limit, UpdateCheckResult settles the empty cases, and CompareUpdateVersion walks
 * the fields from major to build, with VersionField turning each into a number.
 */
#include "core/text/update_file.h"

#include <limits>

namespace zendril {

uint32_t VersionField(std::string_view text, uint32_t own) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty())
        return own;
    // One past the largest magnitude a signed 32-bit number can have.
    constexpr int64_t kBeyond = int64_t{std::numeric_limits<int32_t>::max()} + 2;
    int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return own;
        value = value * 10 + (c - '0');
        // Checked after each digit, so value cannot overflow however long the field is. 2147483648
        // gets through here because it is valid with a minus sign; the range check below rejects
        // it without one.
        if (value >= kBeyond)
            return own;
    }
    if (negative)
        value = -value;
    if (value > std::numeric_limits<int32_t>::max() || value < std::numeric_limits<int32_t>::min())
        return own;
    return static_cast<uint32_t>(static_cast<int32_t>(value));
}

std::optional<int> CompareUpdateVersion(std::string_view text, const ProgramVersion& own) {
    for (const uint32_t mine : {own.major, own.minor, own.release}) {
        const size_t dot = text.find('.');
        if (dot == std::string_view::npos)
            return std::nullopt;
        // An unreadable field becomes mine, so it counts as equal and the next field decides.
        const uint32_t remote = VersionField(text.substr(0, dot), mine);
        text.remove_prefix(dot + 1);
        if (remote > mine)
            return update::NewerVersion;
        if (remote < mine)
            return std::nullopt;
    }
    // The last field ends with its line, whichever line break the server
    // uses: "1\n" from a file saved on Linux is still the number 1.
    const uint32_t remote = VersionField(text.substr(0, text.find_first_of("\r\n")), own.build);
    return remote > own.build ? update::NewerVersion : update::UpToDate;
}

std::optional<int> UpdateCheckResult(bool opened, std::string_view text,
                                     const ProgramVersion& own) {
    if (text.empty())
        return opened ? update::UpToDate : update::NotChecked;
    return CompareUpdateVersion(text, own);
}

bool UpdateFileText::Append(std::string_view data) {
    // The comparison keeps the subtraction from wrapping; data beyond the room left is dropped.
    const size_t room = limit_ > text_.size() ? limit_ - text_.size() : 0;
    text_.append(data.substr(0, room));
    return !Full();
}

}  // namespace zendril
