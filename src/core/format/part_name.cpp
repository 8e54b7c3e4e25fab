/*
 * Builds and takes apart the file names of a set's parts by plain string work, without touching
 * the disk. SetPatternOf and CompletePartPattern turn what a user names into a pattern, and
 * PartPath or PartPathAsNamed turns that pattern and an index into a path. Most of them rest on
 * ExtensionStart, so they agree on where an extension begins.
 */
#include "core/format/part_name.h"

#include <strings.h>
#include <algorithm>
#include <cctype>

namespace zendril {

std::string PartExtension(int64_t index) {
    if (index <= 0)
        return ".ZDP";
    return ".ZDP" + std::to_string(index - 1);
}

std::string PartCaption(int64_t index) {
    return PartExtension(index).substr(1);
}

size_t ExtensionStart(const std::string& path) {
    size_t dot = path.rfind('.');
    if (dot == std::string::npos)
        return std::string::npos;
    // In "/sets.old/film" the last dot belongs to a folder, so the file has no extension.
    if (path.find('/', dot) != std::string::npos)
        return std::string::npos;
    return dot;
}

std::string ReplaceExtension(const std::string& path, const std::string& extension) {
    size_t dot = ExtensionStart(path);
    return (dot == std::string::npos ? path : path.substr(0, dot)) + extension;
}

std::string RemoveExtension(const std::string& path) {
    return ReplaceExtension(path, "");
}

// Whatever extension the pattern has is replaced, so "movie.avi" must first become
// "movie.avi.ZDP#" or its ".avi" is lost. Index 2 then gives "movie.avi.ZDP1".
std::string PartPath(const std::string& pattern, int64_t index) {
    return ReplaceExtension(pattern, PartExtension(index));
}

std::string PartPathAsNamed(const std::string& pattern, int64_t index) {
    const size_t dot = ExtensionStart(pattern);
    if (dot == std::string::npos)
        return PartPath(pattern, index);
    const std::string letters = pattern.substr(dot + 1, 3);
    if (::strcasecmp(letters.c_str(), "zdp") != 0)
        return PartPath(pattern, index);
    const std::string number = index <= 0 ? std::string() : std::to_string(index - 1);
    // The digits or "#" after the three letters are dropped: "film.Zdp#" with index 3 gives
    // "film.Zdp2".
    return pattern.substr(0, dot + 1) + letters + number;
}

std::string UpperCaseExtension(const std::string& path) {
    const size_t dot = ExtensionStart(path);
    if (dot == std::string::npos)
        return path;
    std::string upper = path;
    // The lambda takes unsigned char because toupper is undefined for negative values, which bytes
    // of UTF-8 names can be as plain char.
    std::transform(upper.begin() + static_cast<std::ptrdiff_t>(dot), upper.end(),
                   upper.begin() + static_cast<std::ptrdiff_t>(dot),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return upper;
}

std::string CompletePartPattern(const std::string& text) {
    size_t dot = ExtensionStart(text);
    std::string ext = dot == std::string::npos ? std::string() : text.substr(dot);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    // Only the copy in ext is upper-cased, so "film.zdp" becomes "film.zdp#" with its letters as
    // typed.
    if (ext == ".ZDP#")
        return text;
    if (ext == ".ZDP")
        return text + "#";
    return text + ".ZDP#";
}

bool IsPartFileName(const std::string& path) {
    const std::string name = FileNameOf(path);
    size_t dot = name.rfind('.');
    if (dot == std::string::npos)
        return false;
    // Whatever follows the three letters is ignored, so "film.zdp12" and the pattern "film.zdp#"
    // both count.
    std::string three = name.substr(dot + 1, 3);
    std::transform(three.begin(), three.end(), three.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return three == "zdp";
}

std::string SetPatternOf(const std::string& path) {
    if (!IsPartFileName(path))
        return CompletePartPattern(path);
    // IsPartFileName found a dot in the file name itself, so this cannot be npos.
    const size_t dot = ExtensionStart(path);
    return path.substr(0, dot) + path.substr(dot, 4) + "#";
}

// The slash stays with the folder, so FolderOf and FileNameOf joined give path back.
std::string FolderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string FileNameOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace zendril
