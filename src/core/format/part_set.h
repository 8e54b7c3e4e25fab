// Finding a part set from its first part: what the merge panel's size label
// says about the source, and the size of every announced part on disk.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/format/header.h"

namespace zendril {

// The outcome of reading the header named by a merge source text.
struct MergeSource {
    // False only for an empty source text: the label says "File not found"
    // but the header fields of an earlier read are left alone.
    bool headerRead = false;
    HeaderStatus status = HeaderStatus::NotFound;
    PartHeader header;
    bool valid = false;     // version 1 or 2 read completely
    std::string label;      // the size label's text
    std::string firstPart;  // the source text without one trailing "#"
};

// Reads the header of the first part named by a source text (a part pattern;
// one trailing "#" is dropped). Version 1 and 2 are valid; anything else
// gives the label text of the failure.
MergeSource ReadMergeSource(const std::string& sourceText);

// The size label's text for a header status (the size for a valid version 2
// header, "Unknown" for version 1).
std::string MergeSizeLabel(HeaderStatus status, const PartHeader& header);

// The file to use for a part named path: path itself when it exists, else the
// same name with its extension in upper case (as a split writes it) when that
// exists, else path. Messages keep naming path, the name the user gave.
std::string PartOnDisk(const std::string& path);

// The first part's name with the set's row index: the base itself for row 0,
// the base followed by the decimal number index - 1 for later rows.
std::string MergeRowPath(const std::string& base, int64_t index);

// A part found on disk, or the reason why not.
struct PartLookup {
    enum class Kind { Found, NotFound, AccessDenied, NotRegular, NameTooLong };
    Kind kind = Kind::NotFound;
    int64_t size = -1;
    std::string path;  // the name that was looked at last

    bool Found() const { return kind == Kind::Found; }
    // FormatSize in its long form, "Not Found", "Access Denied", "Not a
    // Regular File" or "Name Too Long".
    std::string Text() const;
};

// Looks for row index of the set whose first part is base: at its own place,
// else (when alternativeFolder is not empty) under the same file name in that
// folder, each time in the letter case of base and then in upper case. A size
// of 0, or one that cannot be taken, counts as access denied; a pipe, socket
// or device as not regular.
PartLookup LookUpPart(const std::string& base, int64_t index, const std::string& alternativeFolder);

// Looks at one part file by its exact name, as LookUpPart does at each place.
PartLookup LookAtPart(const std::string& path);

}  // namespace zendril
