/*
 * Holds the program's own texts in two tables: a constant one in English and a changeable one,
 * filled from it on first use, that lookups read. Position alone ties a text to its OwnTextId, so
 * lookup, translation and reset all work by index. ReplaceOwnTexts and ResetOwnTexts overwrite the
 * changeable table in place without a lock, so they must not run while another thread reads a
 * text. OwnTextLine and OwnTextFromLine convert a text to and from its translation line and leave
 * the tables alone.
 */
#include "core/text/own_texts.h"

#include "core/format/header.h"
#include "core/text/messages.h"

namespace zendril {
namespace {

// The first text below spells the limit out in digits. If the constant changes, the build stops
// here until that text is brought in line; translations that repeat the number need the same
// change.
static_assert(kMaxPartCount == 16777215, "the TooManyParts text names the limit");

// Entry n belongs to the OwnTextId of value n. Neighboring literals without a comma between them
// form one text, so a lost comma merges two entries and shifts the later ones up by one.
// FormatText fills placeholders from left to right, so where a text has two "%s", as the line
// about a written SHA-256 list does, their order is part of the contract with the caller. A
// percent sign meant for display is written "%%": "Recovery: %d %%" with 10 gives "Recovery: 10
// %".
constexpr std::array<const char*, own::Count> kBuiltIn = {
    "A set can have at most 16,777,215 parts.",
    "\"%s\" has changed size since it was chosen; choose it again and plan its parts anew.",
    "The parts do not cover the file exactly.",
    "\"%s\" is the file being split; choose another name for the parts.",
    "\"%s\" is one of the parts being merged; choose another destination.",
    "\"%s\" has too few lines for a translation of this program: line %d is missing. Nothing "
    "was changed.",
    "\"%s\", line %d: the right-to-left flag must be -1, 0, True or False. Nothing was changed.",
    "\"%s\" is the running program; choose another name for the copy.",
    "Could not open \"%s\".\rYou can copy the address from this message.",
    "Exists, Other Size",
    "Not a Regular File",
    "\"%s\" is not a regular file; a part must be one.",
    "\"%s\" is not a regular file (a pipe, socket or device); only a regular file can be split.",
    "\"%s\" is empty; there is nothing to split.",
    "\"%s\" is a folder; choose a file to split.",
    "A part must hold at least one data byte besides its check byte.",
    "\"%s\" is too short to be the first part of a set: its header is incomplete.",
    "Incomplete header",
    "\"%s\" changed size while it was being split; the parts do not hold it. Split it again.",
    "Source Changed",
    "\"%s\" was not replaced; it is as it was before the merge.",
    "\"%s\" is not a regular file (a pipe, socket or block device); the merged file must be "
    "written to a regular file.",
    "\"%s\" belongs to a set of the old kind (version 1): it has no check bytes and no total "
    "size, so the merged file cannot be verified.",
    "\"%s\" and \"%s\" are the same file; every part of a set must be a file of its own.",
    "\"%s\" is a symbolic link of another user; it is not followed. Remove it or choose another "
    "name.",
    "Link of Another User",
    "Could not create a temporary file in the folder \"%s\" for the merged file.",
    "\"%s\" belongs to another user in a folder where only owners may replace files; it cannot "
    "be replaced.",
    "The merged file could not be put in the place of \"%s\".",
    // Split reruns and names the file system cannot hold.
    "Exists, Other Content",
    "\"%s\" is too long a name for its file system; nothing was written. Choose a shorter "
    "name or a folder nearer the top for the parts.",
    "Name too long",
    "Name Too Long",
    "\"%s\" is not a regular file (a pipe, socket or device); a translation is loaded only "
    "from a regular file.",
    // The SHA-256 list beside a set.
    "SHA-256 Mismatch",
    "The SHA-256 list \"%s\" could not be written; the parts are complete.",
    "The merged file was verified with SHA-256.",
    "The merged file's SHA-256 differs from the one in the list.",
    "SHA-256 List",
    // A split of standard input.
    "The input is longer than a set of parts can describe; the parts written from \"%s\" on "
    "are incomplete and cannot be merged.",
    "The input was not read to its end; the parts written from \"%s\" on are incomplete and "
    "cannot be merged.",
    "\"%s\" already exists; a part of a split of standard input is never left in place of "
    "the data it would hold.",
    "The last size repeats until the input ends and must hold data: at least %d bytes.",
    "The sizes of the parts do not add up to the size \"%s\" records; nothing was written.",
    // Recovery files beside a set.
    "The parts are complete, but their recovery files were not written: \"%s\".",
    "The parts are complete; writing their recovery files was canceled.",
    "The parts are complete, but a set this large cannot get that much recovery data; no "
    "recovery file was written.",
    "Repaired",
    "No Recovery",
    "Recovery: 1 Part",
    "Recovery: %d Parts",
    "Recovery: %d %%",
    "Lost or damaged; recovery files found",
    "The recovery files beside the set hold too little recovery data to rebuild the missing or "
    "damaged parts.",
    "The missing or damaged parts could not be rebuilt from the recovery files: nothing could be "
    "written beside them.",
    "The SHA-256 list \"%s\" could not be read; the parts were checked by their check bytes "
    "alone.",
    "Some lines of the SHA-256 list \"%s\" could not be used and were left out; what they "
    "name was not checked against them.",
    // The whole file's SHA-256 list beside a set, and parts a list leaves out.
    "\"%s\" already exists and is not a SHA-256 list a split of this set wrote; it was left "
    "as it is, and the list of the whole file was not written. Move it away, or overwrite "
    "existing files to replace it.",
    "\"%s\" is not a regular file (a folder, pipe, socket or device); the SHA-256 list of the "
    "whole file cannot take its place. Nothing was written.",
    "The SHA-256 list \"%s\" has no line for parts %s of %d; they were not checked against it.",
    "The recovery files beside the set disagree with %s, which check out by their own size, "
    "check byte and SHA-256 line where the set has them; the recovery files may belong to an "
    "earlier split. Nothing was rebuilt.",
    "The recovery files beside the set also describe files that are not parts of this set; "
    "they were not used.",
    "The recovery files beside the set describe another split; they were not used.",
    "Too many blocks are lost to rebuild them within the memory the recovery may use; "
    "nothing was written.",
    " and %d more",
    "Rebuilt from the recovery files and written back into the set: %s.",
    "The recovery files find damage in %s; nothing was changed.",
    // A split over recovery files of its set's name.
    "Recovery files of this set's name already exist: %s. A split never leaves them beside "
    "parts they may not describe; nothing was written. Remove them, or allow overwriting to "
    "have them removed.",
    "Recovery files of an earlier split under this set's name were removed: %s.",
    "The recovery file \"%s\" of an earlier split under this set's name could not be "
    "removed; nothing was written.",
    "The parts were written, but the recovery files beside them describe other data: %s. "
    "They were left as they are; remove them, or split the whole set again with recovery "
    "and overwriting allowed to replace them.",
    "The parts were written, but checking them against the recovery files beside them was "
    "canceled: %s may describe other data.",
    "A set this large cannot get that much recovery data; nothing was written.",
    // A SHA-256 list whose lines disagree with parts other evidence finds sound.
    "The SHA-256 list \"%s\" disagrees with %s, which the recovery files or the whole "
    "file's SHA-256 line find sound and whose check bytes fit where the set has them; the "
    "list's lines may be wrong or belong to an earlier split. The parts were left as they are.",
    "The SHA-256 list \"%s\" disagrees with %s, whose check bytes fit; nothing else beside "
    "the set tells whether the list's lines or the parts are wrong. The parts were left as "
    "they are.",
    // Checking and repairing a set without merging it.
    "Intact",
    "Damaged",
    "Missing",
    "Repairable",
    "Verify",
    "Repair",
    "Rebuild %s from the recovery files beside the set? What is rebuilt is written into the "
    "set in place of what is there.",
    "Every part of the set is intact; nothing was written.",
    "There are no recovery files beside the set.",
    "There is no SHA-256 list beside the set: the parts' sizes and check bytes were checked.",
    // What a run is doing beyond its rows, and what it wrote beside them.
    "Writing recovery files",
    "Rebuilding %s",
    "%s (Paused)",
    "Paused",
    "Recovery files written beside the parts: %s; %s in all.",
    "SHA-256 list written: %s (%s).",
    "Left as they were (%s): %s.",
    "Recovery files: %s, %d %% of the file",
};

// An array given too few initializers fills the rest with null pointers, and building a
// std::string from null is undefined. With one text short, the last entry is null and this returns
// false. Too many texts already fail to compile at the array itself.
constexpr bool EveryTextGiven() {
    for (const char* text : kBuiltIn) {
        if (text == nullptr)
            return false;
    }
    return true;
}
// Proves the number of texts, not their order: two exchanged entries still pass, so compare a new
// text's place with its index in OwnTextId.
static_assert(EveryTextGiven(), "one built-in text for every index");

// The entries are std::string copies, so a translation can overwrite them while kBuiltIn keeps the
// English for a reset. Building them inside the function makes the table usable from static
// initializers elsewhere.
std::array<std::string, own::Count>& Table() {
    static std::array<std::string, own::Count> table = [] {
        std::array<std::string, own::Count> t;
        for (size_t i = 0; i < t.size(); ++i) t[i] = kBuiltIn[i];
        return t;
    }();
    return table;
}

}  // namespace

// Unlike MessageText, a position outside the table gives an empty text instead of an exception.
// The empty string is static because a reference to it is returned. A reference to an entry stays
// valid across a replacement but then shows the new words.
const std::string& OwnText(int position) {
    static const std::string empty;
    if (position < 0 || position >= own::Count)
        return empty;
    return Table()[static_cast<size_t>(position)];
}

const std::string& OwnText(OwnTextId id) {
    return OwnText(static_cast<int>(id));
}

// Fills one "%s" and nothing else; further placeholders vanish. "SHA-256 list written: %s (%s)."
// with the path "a" would read "SHA-256 list written: a ().", so texts that take two values or a
// number go through FormatText directly.
std::string OwnTextWithPath(OwnTextId id, const std::string& path) {
    return FormatText(OwnText(id), {path}, {});
}

// The English texts even while a translation is applied, in the same index order.
const std::array<const char*, own::Count>& BuiltInOwnTexts() {
    return kBuiltIn;
}

// Entries past the end of texts keep their current words, which are an earlier translation's if
// one is applied; for those to be English, ResetOwnTexts has to run first. An empty string in
// texts is stored like any other and blanks its entry. Texts beyond the table are ignored.
void ReplaceOwnTexts(const std::vector<std::string>& texts) {
    for (size_t i = 0; i < texts.size() && i < Table().size(); ++i) Table()[i] = texts[i];
}

// Changes carriage returns alone; a line feed or a backslash is copied as it stands. Since
// backslashes are not doubled, a text must not itself contain a backslash followed by "r", or it
// would come back as a carriage return.
std::string OwnTextLine(const std::string& text) {
    std::string line;
    for (char c : text) {
        if (c == '\r')
            line += "\\r";
        else
            line += c;
    }
    return line;
}

std::string OwnTextFromLine(const std::string& line) {
    std::string text;
    for (size_t i = 0; i < line.size(); ++i) {
        // The length test comes before the look at the next character, so a backslash at the end
        // of the line is copied as it is. Other pairs, such as a backslash and "n", also stay two
        // characters.
        if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == 'r') {
            text += '\r';
            // Skips the "r", which the carriage return already stands for.
            ++i;
        } else {
            text += line[i];
        }
    }
    return text;
}

// Undoes any translation by copying the English back into the same strings, whatever number of
// entries had been replaced.
void ResetOwnTexts() {
    for (size_t i = 0; i < Table().size(); ++i) Table()[i] = kBuiltIn[i];
}

}  // namespace zendril
