// The translation text and the trailer that builds it into a program file.
//
// The text is UTF-16 little-endian behind a byte-order mark, one text per
// line, every line ended by CR LF when written; a reader takes CR, LF or
// CR LF as a line end. Lines are held here as UTF-8, so every character a
// translator types survives (unpaired surrogates, which no text can hold,
// become U+FFFD).
//
// A program file with a built-in translation is the bare program image, then
// the byte-order mark and the text, then the 8-byte trailer: the offset of
// the byte-order mark (unsigned 32-bit little-endian) and the signature
// "TraI". The loader ignores bytes behind the image, so the program runs
// unchanged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zendril {

// The first four lines of every translation text.
inline constexpr int kTranslationHeaderLines = 4;

// False for texts that take no line: empty, exactly "*", or starting "--".
bool IsTranslatable(const std::string& text);

// The right-to-left flag line: a number is false when zero and true
// otherwise; "true" and "false" in any letter case. Anything else is no truth
// value (nullopt).
std::optional<bool> ParseTruthValue(const std::string& text);
// How the flag is written: "-1" or "0".
const char* TruthText(bool value);

// Byte-order mark, then every line followed by CR LF, as UTF-16LE.
std::string EncodeTranslationText(const std::vector<std::string>& lines);

// The lines of a translation text. The first two bytes (the byte-order
// mark) are skipped unchecked; a last odd byte is ignored. A text that ends
// with a line end has no empty line after it.
std::vector<std::string> DecodeTranslationText(const uint8_t* data, size_t size);

// The last 8 bytes of a program file with a built-in translation.
struct TranslationTrailer {
    static constexpr size_t kSize = 8;
    static constexpr uint32_t kSignature = 0x49617254;  // "TraI" read little-endian

    uint32_t offset = 0;  // where the byte-order mark begins: the image's length
    uint32_t signature = 0;

    static TranslationTrailer FromBytes(const uint8_t bytes[kSize]);
    void ToBytes(uint8_t bytes[kSize]) const;
};

enum class TrailerState {
    None,     // no signature: the whole file is the program image
    Damaged,  // a signature, but the offset or the text region cannot be right
    Ok,
};

// What the trailer of a file of fileSize bytes says. Ok only when the text
// region [offset + 2, fileSize - 8) lies inside the file, holds at least the
// byte-order mark and is a whole number of UTF-16 units. Checked before
// anything is read or allocated.
struct TranslationLayout {
    TrailerState state = TrailerState::None;
    uint64_t imageLength = 0;  // bytes of the bare program image
    uint64_t textBegin = 0;    // the byte-order mark
    uint64_t textEnd = 0;      // the trailer
};
TranslationLayout LocateTranslation(uint64_t fileSize, const uint8_t* lastBytes, size_t count);

// The largest text region a program file may carry. A real translation text
// is a few dozen kilobytes; a region beyond this is taken as damaged rather
// than read into memory.
inline constexpr uint64_t kMaxTranslationTextBytes = 8u << 20;

struct ProgramTranslation {
    TrailerState state = TrailerState::None;
    uint64_t imageLength = 0;
    std::vector<std::string> lines;  // only when state is Ok
    int error = 0;                   // errno when the file could not be read
};

// Reads the trailer and the text of the open program file fd. Never reads
// outside the file, never allocates more than the text region (at most
// kMaxTranslationTextBytes). A read error or a file that changes under the
// reader gives Damaged with error set. For a damaged or missing trailer the
// image length is the whole file.
ProgramTranslation ReadProgramTranslation(int fd);

}  // namespace zendril
