// Names of part files, as typed into the source boxes or given on the command
// line.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/format/part_name.h"
#include "core/plan/plan_actions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string pattern = zendril::CompletePartPattern(text);
    (void)zendril::IsPartFileName(text);
    (void)zendril::FolderOf(text);
    (void)zendril::FileNameOf(text);
    (void)zendril::RemoveExtension(text);
    const size_t dot = zendril::ExtensionStart(text);
    if (dot != std::string::npos && dot >= text.size())
        std::abort();
    // Every part of a set is named from its pattern; the folder never changes.
    for (int64_t index : {int64_t{0}, int64_t{1}, int64_t{255}, int64_t{16777214}}) {
        const std::string part = zendril::PartPath(pattern, index);
        if (zendril::FolderOf(part) != zendril::FolderOf(pattern))
            std::abort();
    }
    // Parts named in the letter case the user gave stay in the pattern's
    // folder and differ from the split's own names only in that case.
    for (int64_t index : {int64_t{0}, int64_t{1}, int64_t{16777214}}) {
        const std::string named = zendril::PartPathAsNamed(text, index);
        if (zendril::FolderOf(named) != zendril::FolderOf(text))
            std::abort();
        if (zendril::UpperCaseExtension(named) !=
            zendril::UpperCaseExtension(zendril::PartPath(text, index)))
            std::abort();
    }
    // Any name stands for one set in the same folder; the set's pattern
    // stands for itself.
    const std::string set = zendril::SetPatternOf(text);
    if (set.empty() || set.back() != '#' || zendril::FolderOf(set) != zendril::FolderOf(text) ||
        zendril::SetPatternOf(set) != set)
        std::abort();
    // A folder as the split's pattern holds parts named after the source.
    const std::string split = zendril::CompleteSplitPattern(text, "dir/film.mkv");
    if (!text.empty() && text.back() == '/' && split != text + "film.mkv.ZDP#")
        std::abort();
    return 0;
}
