/*
 * Finds the parts of a set on disk and words what is shown about them. ReadMergeSource turns a
 * source text into the first part's name, reads the header from the spelling PartOnDisk picks, and
 * has MergeSizeLabel word the outcome. For a single row, LookUpPart builds the name with
 * MergeRowPath and lets LookAtPart try base's own place, then the alternative folder. Nothing is
 * kept between calls, so an answer holds for the disk as it was at that moment.
 */
#include "core/format/part_set.h"

#include <cerrno>

#include "core/format/part_name.h"
#include "core/fs/file.h"
#include "core/text/format.h"
#include "core/text/messages.h"
#include "core/text/own_texts.h"

namespace zendril {

std::string MergeSizeLabel(HeaderStatus status, const PartHeader& header) {
    switch (status) {
        case HeaderStatus::Ok:
            return header.version == 1 ? MessageText(msg::Unknown)
                                       : FormatSize(true, header.totalSize);
        case HeaderStatus::NotFound:
            return MessageText(msg::FileNotFound);
        case HeaderStatus::AccessDenied:
            return MessageText(msg::AccessDenied);
        case HeaderStatus::ReadError:
            return MessageText(msg::FileReadErrorLabel);
        case HeaderStatus::Invalid:
            return MessageText(msg::NewerOrInvalid);
        case HeaderStatus::Incomplete:
            return OwnText(own::IncompleteHeaderLabel);
        case HeaderStatus::NotRegular:
            return OwnText(own::NotRegularRow);
        case HeaderStatus::NameTooLong:
            return OwnText(own::NameTooLongLabel);
    }
    // Reached only by a status that none of the cases names.
    return MessageText(msg::FileNotFound);
}

MergeSource ReadMergeSource(const std::string& sourceText) {
    MergeSource source;
    if (sourceText.empty()) {
        source.label = MessageText(msg::FileNotFound);
        return source;
    }
    source.headerRead = true;
    source.firstPart = sourceText;
    // Only one "#" goes, so "set.a##" becomes "set.a#". The text is not empty here, which back()
    // needs.
    if (source.firstPart.back() == '#')
        source.firstPart.pop_back();
    source.status = ReadPartHeader(PartOnDisk(source.firstPart).c_str(), source.header);
    source.valid = source.status == HeaderStatus::Ok;
    source.label = MergeSizeLabel(source.status, source.header);
    return source;
}

std::string PartOnDisk(const std::string& path) {
    if (FileExists(path))
        return path;
    const std::string upper = UpperCaseExtension(path);
    // A name whose extension is already in upper case comes back unchanged, and the second look is
    // saved.
    return upper != path && FileExists(upper) ? upper : path;
}

std::string MergeRowPath(const std::string& base, int64_t index) {
    // Row 1 is base followed by 0, row 12 is base followed by 11. A negative index counts as row
    // 0.
    return index <= 0 ? base : base + std::to_string(index - 1);
}

std::string PartLookup::Text() const {
    switch (kind) {
        case Kind::Found:
            return FormatSize(true, size);
        case Kind::AccessDenied:
            return MessageText(msg::AccessDeniedRow);
        case Kind::NotRegular:
            return OwnText(own::NotRegularRow);
        case Kind::NameTooLong:
            return OwnText(own::NameTooLongRow);
        case Kind::NotFound:
            break;
    }
    return MessageText(msg::NotFound);
}

PartLookup LookAtPart(const std::string& named) {
    // One look at the name as given; a second, in upper case, only when
    // nothing is there.
    PartLookup lookup;
    lookup.path = named;
    int64_t size = -1;
    const FileResult<FileKind> looked = LookUpKind(named, &size);
    // A failure other than a too long name counts as missing here, so the upper case name still
    // gets its try.
    FileKind kind = looked ? *looked : FileKind::Missing;
    if (looked.Error() == ENAMETOOLONG) {
        // The name in upper case is as long.
        lookup.kind = PartLookup::Kind::NameTooLong;
        return lookup;
    }
    if (kind == FileKind::Missing) {
        const std::string upper = UpperCaseExtension(named);
        // This look replaces kind and size together, so the switch below judges the upper case
        // entry when there is one.
        if (upper != named && (kind = KindOf(upper, &size)) != FileKind::Missing)
            lookup.path = upper;
    }
    switch (kind) {
        case FileKind::Missing:
        // A folder leaves the default NotFound, which lets LookUpPart go on to the alternative
        // folder.
        case FileKind::Folder:
            break;
        case FileKind::Other:
            lookup.kind = PartLookup::Kind::NotRegular;
            break;
        case FileKind::Regular:
            lookup.size = size;
            lookup.kind = size > 0 ? PartLookup::Kind::Found : PartLookup::Kind::AccessDenied;
            break;
    }
    return lookup;
}

PartLookup LookUpPart(const std::string& base, int64_t index,
                      const std::string& alternativeFolder) {
    const std::string name = MergeRowPath(base, index);
    PartLookup here = LookAtPart(name);
    // Only NotFound leads to the second place: an empty file or a device found here ends the
    // search.
    if (here.kind != PartLookup::Kind::NotFound || alternativeFolder.empty())
        return here;
    // No separator is added, so alternativeFolder must end with its slash.
    return LookAtPart(alternativeFolder + FileNameOf(name));
}

}  // namespace zendril
