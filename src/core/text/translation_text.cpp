/*
 * Converts translation texts between UTF-8 lines in memory and UTF-16LE bytes, and finds and loads
 * the text that sits behind a program image. ReadProgramTranslation drives the loading: it takes
 * the file size, reads the last eight bytes, lets LocateTranslation judge them, and only then
 * allocates, reads and decodes the region. LocateTranslation works on plain numbers and touches no
 * file. EncodeTranslationText goes the other way and only builds the bytes in memory. No state is
 * kept between calls.
 */
#include "core/text/translation_text.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "core/fs/file.h"

namespace zendril {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Picks the shortest form for c but does not check it, so the caller must already have replaced
// surrogates. U+20AC, for example, becomes E2 82 AC.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

void AppendUtf16(std::string& out, char16_t unit) {
    out += static_cast<char>(unit & 0xFF);
    out += static_cast<char>(unit >> 8);
}

// Next code point of UTF-8 text at i; malformed bytes give U+FFFD one byte
// at a time, so nothing is skipped silently past a valid character.
char32_t NextCodePoint(const std::string& text, size_t& i) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    // Needs i < text.size(). Each path below moves i on by at least one byte, so a caller's loop
    // always ends.
    const unsigned char lead = byte(i);
    int extra = 0;
    char32_t c = 0;
    // The smallest code point that needs this many bytes; it exposes overlong forms such as C0 80,
    // which would decode to 0.
    char32_t least = 0;
    if (lead < 0x80) {
        ++i;
        return lead;
    } else if ((lead & 0xE0) == 0xC0) {
        extra = 1, c = lead & 0x1F, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2, c = lead & 0x0F, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3, c = lead & 0x07, least = 0x10000;
    } else {
        ++i;
        return kReplacement;
    }
    // The last byte needed is at i + extra, so a sequence cut off by the end of the text is caught
    // before the loop reads past it.
    if (i + static_cast<size_t>(extra) >= text.size()) {
        ++i;
        return kReplacement;
    }
    for (int k = 1; k <= extra; ++k) {
        // Only the lead byte is consumed, so the byte that broke the sequence is read again as a
        // lead: E2 41 42 gives U+FFFD, "A", "B".
        if ((byte(i + k) & 0xC0) != 0x80) {
            ++i;
            return kReplacement;
        }
        c = (c << 6) | (byte(i + k) & 0x3F);
    }
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        ++i;
        return kReplacement;
    }
    i += static_cast<size_t>(extra) + 1;
    return c;
}

uint32_t ReadLe32(const uint8_t* p) {
    // Each byte is widened before its shift; p[3] << 24 on a plain int could run into the sign
    // bit.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void WriteLe32(uint8_t* p, uint32_t value) {
    for (int k = 0; k < 4; ++k) p[k] = static_cast<uint8_t>(value >> (8 * k));
}

// count bytes at offset, or false with the error.
bool ReadAt(int fd, uint8_t* buffer, size_t count, uint64_t offset, int& error) {
    const FileResult<size_t> got = ReadFullyAt(fd, buffer, count, static_cast<int64_t>(offset));
    if (!got) {
        error = got.Error();
        return false;
    }
    if (*got < count) {
        // The file shrank since its size was taken.
        error = EIO;
        return false;
    }
    return true;
}

}  // namespace

bool IsTranslatable(const std::string& text) {
    // rfind with position 0 can match only at the start, so this is a prefix test that does not
    // search the rest of the text.
    return !text.empty() && text != "*" && text.rfind("--", 0) != 0;
}

// The two words must match exactly, while a number may have spaces around it. The whole text must
// be used up: " -1 " is true, "0.0" is false, and "1e" or "." is no value.
std::optional<bool> ParseTruthValue(const std::string& text) {
    std::string lower;
    for (char c : text) lower += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    if (lower == "true")
        return true;
    if (lower == "false")
        return false;
    // A decimal number: optional spaces, sign, digits with an optional
    // fraction, optional exponent. Only whether it is zero matters.
    size_t i = 0;
    const size_t n = text.size();
    while (i < n && text[i] == ' ') ++i;
    if (i < n && (text[i] == '+' || text[i] == '-'))
        ++i;
    bool digits = false;
    // No value is computed, so a long number cannot overflow. The exponent is checked for form
    // only, since it cannot turn zero into nonzero: "0e9" is false, "1e-999" is true.
    bool nonZero = false;
    while (i < n && text[i] >= '0' && text[i] <= '9') {
        digits = true;
        nonZero |= text[i] != '0';
        ++i;
    }
    if (i < n && text[i] == '.') {
        ++i;
        while (i < n && text[i] >= '0' && text[i] <= '9') {
            digits = true;
            nonZero |= text[i] != '0';
            ++i;
        }
    }
    if (!digits)
        return std::nullopt;
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < n && (text[i] == '+' || text[i] == '-'))
            ++i;
        bool exponentDigits = false;
        while (i < n && text[i] >= '0' && text[i] <= '9') exponentDigits = true, ++i;
        if (!exponentDigits)
            return std::nullopt;
    }
    while (i < n && text[i] == ' ') ++i;
    if (i != n)
        return std::nullopt;
    return nonZero;
}

const char* TruthText(bool value) {
    return value ? "-1" : "0";
}

std::string EncodeTranslationText(const std::vector<std::string>& lines) {
    std::string out = "\xFF\xFE";
    for (const std::string& line : lines) {
        for (size_t i = 0; i < line.size();) {
            char32_t c = NextCodePoint(line, i);
            // A line is one text: a break inside it would shift every line
            // after it, so it is written as a space.
            if (c == '\r' || c == '\n')
                c = ' ';
            if (c >= 0x10000) {
                // Split into a surrogate pair: U+1F600 leaves 0xF600, whose upper bits give D83D
                // and whose lower ten bits give DE00.
                c -= 0x10000;
                AppendUtf16(out, static_cast<char16_t>(0xD800 + (c >> 10)));
                AppendUtf16(out, static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
            } else {
                AppendUtf16(out, static_cast<char16_t>(c));
            }
        }
        AppendUtf16(out, u'\r');
        AppendUtf16(out, u'\n');
    }
    return out;
}

std::vector<std::string> DecodeTranslationText(const uint8_t* data, size_t size) {
    std::vector<std::string> lines;
    // Also keeps size - 2 below from wrapping around for sizes 0 and 1.
    if (size <= 2)
        return lines;
    const size_t units = (size - 2) / 2;
    const uint8_t* p = data + 2;
    std::string line;
    bool open = false;  // a line has begun and has no end yet
    for (size_t k = 0; k < units; ++k) {
        char32_t c = char16_t(p[2 * k] | p[2 * k + 1] << 8);
        if (c == u'\r' || c == u'\n') {
            lines.push_back(std::move(line));
            // A moved-from string has unspecified contents, so it is cleared before the next line
            // is collected.
            line.clear();
            open = false;
            // Skips the LF of a CR LF pair, which would otherwise add an empty line. LF followed
            // by CR still counts as two line ends.
            if (c == u'\r' && k + 1 < units && p[2 * k + 2] == '\n' && p[2 * k + 3] == 0)
                ++k;
            continue;
        }
        open = true;
        // A high surrogate in the very last unit fails this test and is replaced by the branch
        // further down.
        if (c >= 0xD800 && c <= 0xDBFF && k + 1 < units) {
            const char32_t low = char16_t(p[2 * k + 2] | p[2 * k + 3] << 8);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                ++k;
            } else {
                // k stays put, so the unit after an unpaired high surrogate is decoded on its own:
                // D800 0041 gives U+FFFD and "A".
                c = kReplacement;
            }
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = kReplacement;
        }
        AppendUtf8(line, c);
    }
    if (open)
        lines.push_back(std::move(line));
    return lines;
}

TranslationTrailer TranslationTrailer::FromBytes(const uint8_t bytes[kSize]) {
    return {ReadLe32(bytes), ReadLe32(bytes + 4)};
}

void TranslationTrailer::ToBytes(uint8_t bytes[kSize]) const {
    WriteLe32(bytes, offset);
    WriteLe32(bytes + 4, signature);
}

TranslationLayout LocateTranslation(uint64_t fileSize, const uint8_t* lastBytes, size_t count) {
    TranslationLayout layout;
    // Stays the whole file on every return but the last, so a caller can use it whatever the state
    // is.
    layout.imageLength = fileSize;
    if (fileSize < TranslationTrailer::kSize || count < TranslationTrailer::kSize)
        return layout;
    const TranslationTrailer trailer =
        TranslationTrailer::FromBytes(lastBytes + count - TranslationTrailer::kSize);
    if (trailer.signature != TranslationTrailer::kSignature)
        return layout;
    // Set before the checks, so that any of them failing returns Damaged.
    layout.state = TrailerState::Damaged;
    const uint64_t end = fileSize - TranslationTrailer::kSize;
    const uint64_t begin = trailer.offset;
    // The first test must come first: it keeps end - begin from wrapping. With a file of 1020
    // bytes, end is 1012: offset 1000 passes with 12 bytes, 1001 leaves an odd 11, and 1011 has no
    // room for the mark.
    if (begin + 2 > end || (end - begin) % 2 != 0 || end - begin - 2 > kMaxTranslationTextBytes)
        return layout;
    layout.state = TrailerState::Ok;
    layout.imageLength = begin;
    layout.textBegin = begin;
    layout.textEnd = end;
    return layout;
}

// The descriptor is only borrowed; it stays open on every path.
ProgramTranslation ReadProgramTranslation(int fd) {
    ProgramTranslation result;
    struct stat info {};
    if (fstat(fd, &info) != 0) {
        // The size is unknown here, so imageLength stays 0.
        result.state = TrailerState::Damaged;
        result.error = errno;
        return result;
    }
    const uint64_t size = static_cast<uint64_t>(info.st_size);
    result.imageLength = size;
    // Too short for a trailer means None, not Damaged, and keeps the offset of the read below from
    // wrapping.
    if (size < TranslationTrailer::kSize)
        return result;
    uint8_t last[TranslationTrailer::kSize];
    if (!ReadAt(fd, last, sizeof last, size - sizeof last, result.error)) {
        result.state = TrailerState::Damaged;
        return result;
    }
    const TranslationLayout layout = LocateTranslation(size, last, sizeof last);
    result.state = layout.state;
    if (layout.state != TrailerState::Ok)
        return result;
    std::vector<uint8_t> text(layout.textEnd - layout.textBegin);
    if (!ReadAt(fd, text.data(), text.size(), layout.textBegin, result.error)) {
        result.state = TrailerState::Damaged;
        return result;
    }
    // Shortened only once the text has been read; after a failed read it still covers the whole
    // file.
    result.imageLength = layout.imageLength;
    result.lines = DecodeTranslationText(text.data(), text.size());
    return result;
}

}  // namespace zendril
