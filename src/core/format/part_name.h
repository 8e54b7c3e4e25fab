// Names of the parts of a set and the pattern that stands for them.
#pragma once

#include <cstdint>
#include <string>

namespace zendril {

// ".ZDP" for part 0, ".ZDP" + (index - 1) for later parts.
std::string PartExtension(int64_t index);

// The caption of a part list row: PartExtension without its dot.
std::string PartCaption(int64_t index);

// Position of the extension's dot in path, or npos. The extension runs from
// the last "." provided no "/" follows it.
size_t ExtensionStart(const std::string& path);

// path with its extension (if any) cut off and extension appended.
std::string ReplaceExtension(const std::string& path, const std::string& extension);

// path with its extension removed ("movie.avi.ZDP#" gives "movie.avi").
std::string RemoveExtension(const std::string& path);

// Path of part index of the set named by pattern.
std::string PartPath(const std::string& pattern, int64_t index);

// Path of part index of the set a merge is given: the extension's letters
// stay as the pattern spells them ("film.zdp#" names film.zdp, film.zdp0,
// ...), so a set renamed to another letter case is found by the names the
// user gave. A pattern whose extension does not begin with those three
// letters names the parts as PartPath does.
std::string PartPathAsNamed(const std::string& pattern, int64_t index);

// path with the letters of its extension in upper case (film.zdp0 gives
// film.ZDP0), the form a split writes.
std::string UpperCaseExtension(const std::string& path);

// Makes a typed or browsed path into a pattern ending in ".ZDP#".
std::string CompletePartPattern(const std::string& text);

// True when the three characters after the extension's dot, lower-cased, are
// "zdp": the file is a part of a set.
bool IsPartFileName(const std::string& path);

// The pattern of the set a named file belongs to: any part (IsPartFileName)
// names the set of its first part, the extension's letters spelled as the
// name spells them ("film.zdp3" gives "film.zdp#"); any other text is
// completed by CompletePartPattern. One rule for every place a user names a
// set, so a middle part opens its set wherever it is named.
std::string SetPatternOf(const std::string& path);

// Folder of path including its trailing "/", or "" when there is none.
std::string FolderOf(const std::string& path);

// The file name part of path (after the last "/").
std::string FileNameOf(const std::string& path);

}  // namespace zendril
