/*
 * Lists the rows of a set by reading its folder once instead of asking for each name. RowsInFolder
 * splits base into stem and extension, RowOf turns each entry name into a row index or -1, and the
 * rows kept are then sorted and made unique. Only names are compared, so a row listed here may
 * still be a folder or an empty file.
 */
#include "core/format/present_parts.h"

#include <dirent.h>

#include <algorithm>
#include <cctype>

#include "core/format/part_name.h"

namespace zendril {

namespace {

// The caller makes sure that a has at least from + b.size() characters; RowOf tests the length
// first. The casts matter because tolower is undefined for negative char values.
bool SameIgnoringCase(const std::string& a, size_t from, const std::string& b) {
    for (size_t i = 0; i < b.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[from + i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

// The row that entry names, or -1: base's name up to its extension exactly,
// the extension in any letter case, then nothing or a number without leading
// zeros.
int64_t RowOf(const std::string& entry, const std::string& stem, const std::string& extension,
              int64_t count) {
    const size_t nameLength = stem.size() + extension.size();
    if (entry.size() < nameLength || entry.compare(0, stem.size(), stem) != 0 ||
        !SameIgnoringCase(entry, stem.size(), extension))
        return -1;
    if (entry.size() == nameLength)
        return 0;
    const std::string digits = entry.substr(nameLength);
    // At most nine digits keep stoll within range. With stem "a" and extension ".x", entry "a.X12"
    // leaves "12" and gives row 13, which counts only when count is 14 or more; "a.x012" is turned
    // down.
    if (digits.size() > 9 || (digits.size() > 1 && digits[0] == '0') ||
        !std::all_of(digits.begin(), digits.end(),
                     [](unsigned char c) { return std::isdigit(c) != 0; }))
        return -1;
    const int64_t row = std::stoll(digits) + 1;
    return row < count ? row : -1;
}

}  // namespace

std::optional<std::vector<int64_t>> RowsInFolder(const std::string& base, int64_t count) {
    const std::string folder = FolderOf(base);
    const std::string name = FileNameOf(base);
    const size_t dot = ExtensionStart(name);
    const std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
    const std::string extension = dot == std::string::npos ? std::string() : name.substr(dot);

    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir)
        return std::nullopt;
    std::vector<int64_t> rows;
    while (const dirent* entry = ::readdir(dir)) {
        const int64_t row = RowOf(entry->d_name, stem, extension, count);
        if (row >= 0)
            rows.push_back(row);
    }
    ::closedir(dir);
    // "a.x1" and "a.X1" can lie side by side and both give row 2. unique drops only neighbours, so
    // the sort must come first.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

}  // namespace zendril
