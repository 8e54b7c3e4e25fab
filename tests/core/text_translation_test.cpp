// The translation text and the trailer of a program file: encoding, line
// ends, the flag line, and damaged trailers read without harm.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/text/own_texts.h"
#include "core/text/translation_text.h"

using namespace zendril;

namespace {

// Passes the size along, because UTF-16 text holds zero bytes that would end a C string.
std::vector<std::string> Decode(const std::string& bytes) {
    return DecodeTranslationText(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// UTF-16LE of an ASCII text, behind a byte-order mark.
std::string Utf16(const std::string& ascii) {
    std::string out = "\xFF\xFE";
    for (char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

// Builds the eight bytes that end a program file. The signature defaults to the valid one; a test
// passes another to make the trailer unrecognisable.
std::string Trailer(uint32_t offset, uint32_t signature = TranslationTrailer::kSignature) {
    uint8_t bytes[TranslationTrailer::kSize];
    TranslationTrailer{offset, signature}.ToBytes(bytes);
    return std::string(reinterpret_cast<char*>(bytes), sizeof bytes);
}

// A file in memory, read through its descriptor as the program file is.
ProgramTranslation ReadFromBytes(const std::string& bytes) {
    // An anonymous file that is gone once its descriptor is closed, so nothing stays on disk.
    const int fd = memfd_create("program", 0);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    // The write left the file position at the end, so the reader has to find the trailer and the
    // text without relying on it.
    ProgramTranslation read = ReadProgramTranslation(fd);
    close(fd);
    return read;
}

}  // namespace

// A text is ruled out when it is empty, a lone asterisk or starts with two hyphens. A single
// leading hyphen or a later pair, as in a--b, does not rule it out.
TEST(TranslationText, Translatable) {
    struct Case {
        const char* text;
        bool translatable;
    } cases[] = {{"", false},    {"*", false},       {"--", false}, {"-- separator", false},
                 {"**", true},   {"-1", true},       {" *", true},  {"Split", true},
                 {"a--b", true}, {"Browse...", true}};
    for (const Case& c : cases) EXPECT_EQ(IsTranslatable(c.text), c.translatable) << c.text;
}

// A number is true unless it equals zero, so 0.5 is true while 00, +0 and 0.0 are false. Spaces
// around a number are accepted, but "true " with a space is not. Text that is neither a number nor
// one of the two words gives nullopt.
TEST(TranslationText, TruthValues) {
    struct Case {
        const char* text;
        std::optional<bool> value;
    } cases[] = {{"-1", true},           {"1", true},           {"0", false},
                 {"00", false},          {"2", true},           {"+0", false},
                 {"0.0", false},         {"0.5", true},         {"1e3", true},
                 {"True", true},         {"true", true},        {"TRUE", true},
                 {"False", false},       {"fAlSe", false},      {" 0 ", false},
                 {"", std::nullopt},     {"yes", std::nullopt}, {"-", std::nullopt},
                 {"1x", std::nullopt},   {"1e", std::nullopt},  {".", std::nullopt},
                 {"true ", std::nullopt}};
    for (const Case& c : cases) EXPECT_EQ(ParseTruthValue(c.text), c.value) << '"' << c.text << '"';
    EXPECT_STREQ(TruthText(true), "-1");
    EXPECT_STREQ(TruthText(false), "0");
}

TEST(TranslationText, WritesBomUtf16AndCrLfAfterEveryLine) {
    EXPECT_EQ(EncodeTranslationText({"Ab", "", "c"}), Utf16("Ab\r\n\r\nc\r\n"));
    // No lines still give the two-byte mark; the trailer tests below accept a region of just that
    // mark as an empty text.
    EXPECT_EQ(EncodeTranslationText({}), "\xFF\xFE");
}

// A CR LF pair ends one line, and so does either character alone. A break at the very end opens no
// further line: a, CR LF, CR LF gives "a" and one empty line, not two.
TEST(TranslationText, LineEnds) {
    struct Case {
        const char* text;
        std::vector<std::string> lines;
    } cases[] = {
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\r\nb", {"a", "b"}},  // the last line without its break
        {"a\rb\nc", {"a", "b", "c"}},
        {"a\n\rb", {"a", "", "b"}},  // LF then CR are two line ends
        {"a\r\n\r\n", {"a", ""}},
        {"", {}},
        {"\r\n", {""}},
    };
    for (const Case& c : cases) EXPECT_EQ(Decode(Utf16(c.text)), c.lines) << c.text;
}

TEST(TranslationText, EveryScriptSurvivesARoundTrip) {
    // The emoji lies above U+FFFF and takes a surrogate pair in UTF-16. The empty last line
    // survives because the encoder writes a line break after it as well.
    const std::vector<std::string> lines = {
        "English", "übersetzer@example.org",
        "-1",      "ترجمه شده توسط",
        "Пауза",   "分割",
        "עברית",   "emoji \xF0\x9F\x98\x80 beyond the basic plane",
        ""};
    const std::string bytes = EncodeTranslationText(lines);
    EXPECT_EQ(Decode(bytes), lines);
}

TEST(TranslationText, BrokenUnitsBecomeReplacementCharacters) {
    // A lone high surrogate, a lone low surrogate, then an odd last byte.
    const std::string bytes(
        "\xFF\xFE"
        "\x00\xD8"
        "a\x00"
        "\x00\xDC"
        "\n\x00"
        "x",
        11);
    // The eleven bytes are the mark, four units and a stray x. Both lone surrogates become U+FFFD,
    // the line feed ends the line, and the x, being half a unit, adds no second line.
    EXPECT_EQ(Decode(bytes), (std::vector<std::string>{"\xEF\xBF\xBD"
                                                       "a"
                                                       "\xEF\xBF\xBD"}));
    // A line break inside a text cannot move the lines after it.
    EXPECT_EQ(Decode(EncodeTranslationText({"one\ntwo", "three"})),
              (std::vector<std::string>{"one two", "three"}));
    // Bytes that are no UTF-8 are written as replacement characters.
    EXPECT_EQ(Decode(EncodeTranslationText({"\xC3",
                                            "\xFF"
                                            "b"})),
              (std::vector<std::string>{"\xEF\xBF\xBD",
                                        "\xEF\xBF\xBD"
                                        "b"}));
}

TEST(TranslationTrailer, ReadsTheTextBehindAnImageOfAnyLength) {
    for (const std::string& image : {std::string(),
                                     std::string("\x7f"
                                                 "ELF odd"),
                                     std::string(4096, 'x')}) {
        const std::string text = EncodeTranslationText({"Deutsch", "a@b", "0", "von mir"});
        // The text starts right behind the image, so the offset is the image's length, here 0, 8
        // or 4096, and must come back as imageLength.
        const ProgramTranslation read =
            ReadFromBytes(image + text + Trailer(static_cast<uint32_t>(image.size())));
        EXPECT_EQ(read.state, TrailerState::Ok);
        EXPECT_EQ(read.imageLength, image.size());
        EXPECT_EQ(read.lines, (std::vector<std::string>{"Deutsch", "a@b", "0", "von mir"}));
    }
}

TEST(TranslationTrailer, DamagedTrailersAreRefusedBeforeAnythingIsRead) {
    const std::string image = "program image";
    const std::string text = EncodeTranslationText({"x"});  // 8 bytes with the mark
    // The image has 13 bytes and the text 8, so the right offset is 13 and the trailer begins at
    // 21. An offset of 21 leaves an empty region without a mark. The added "!" makes the region 9
    // bytes, which cannot be whole UTF-16 units.
    const uint32_t n = static_cast<uint32_t>(image.size());
    // None means that no signature was found; Damaged means that it was found, but the offset or
    // the region it points to cannot be right.
    struct Case {
        const char* name;
        std::string file;
        TrailerState state;
    } cases[] = {
        {"no signature", image + text + Trailer(n, 0x12345678), TrailerState::None},
        {"too short for a trailer", "TraI", TrailerState::None},
        {"offset at the trailer", image + text + Trailer(n + uint32_t(text.size())),
         TrailerState::Damaged},
        {"offset past the end", image + text + Trailer(0xFFFFFFF0u), TrailerState::Damaged},
        {"odd text region", image + text + "!" + Trailer(n), TrailerState::Damaged},
        {"region without its mark", image + "\xFF" + Trailer(n), TrailerState::Damaged},
        {"empty text", image + "\xFF\xFE" + Trailer(n), TrailerState::Ok},
        {"only a trailer", Trailer(0), TrailerState::Damaged},
    };
    for (const Case& c : cases) {
        const ProgramTranslation read = ReadFromBytes(c.file);
        EXPECT_EQ(read.state, c.state) << c.name;
        if (c.state != TrailerState::Ok) {
            EXPECT_TRUE(read.lines.empty()) << c.name;
            // Without a usable trailer the whole file is the image.
            EXPECT_EQ(read.imageLength, c.file.size()) << c.name;
        }
    }
}

// LocateTranslation works from the file size and the last bytes alone, so a huge file can be
// claimed without creating one.
TEST(TranslationTrailer, RegionLargerThanAnyTranslationIsDamaged) {
    uint8_t last[TranslationTrailer::kSize];
    TranslationTrailer{0, TranslationTrailer::kSignature}.ToBytes(last);
    // With offset 0 the region is everything before the trailer: the largest text, two bytes for
    // the mark and one UTF-16 unit too many. Taking off two bytes lands exactly on the limit,
    // which is still accepted.
    const uint64_t big = kMaxTranslationTextBytes + 2 + 2 + TranslationTrailer::kSize;
    EXPECT_EQ(LocateTranslation(big, last, sizeof last).state, TrailerState::Damaged);
    EXPECT_EQ(LocateTranslation(big - 2, last, sizeof last).state, TrailerState::Ok);
}

TEST(TranslationTrailer, SignatureIsTheBytesTraI) {
    // The offset is stored lowest byte first, so 0x01020304 becomes 04 03 02 01, followed by the
    // four signature letters.
    EXPECT_EQ(Trailer(0x01020304), std::string("\x04\x03\x02\x01TraI", 8));
}

// An own text takes one line of a translation text: its carriage return is
// written as \r and read back; every built-in text comes back unchanged.
TEST(OwnTextLine, CarriageReturnRoundTrip) {
    struct Case {
        const char* text;
        const char* line;
    };
    // A backslash before another letter, as in a\b, is not doubled and reads back unchanged.
    const Case cases[] = {
        {"plain", "plain"}, {"first.\rsecond", "first.\\rsecond"}, {"\r", "\\r"}, {"a\\b", "a\\b"},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OwnTextLine(c.text), c.line) << c.text;
        EXPECT_EQ(OwnTextFromLine(c.line), c.text) << c.line;
    }
    // A line break left in an encoded text would shift the lines after it, so none may remain, and
    // decoding must restore the text exactly.
    for (const char* text : BuiltInOwnTexts()) {
        const std::string line = OwnTextLine(text);
        EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << text;
        EXPECT_EQ(OwnTextFromLine(line), text);
    }
    // A translator's line ending in a lone backslash stays as typed.
    EXPECT_EQ(OwnTextFromLine("end\\"), "end\\");
}
