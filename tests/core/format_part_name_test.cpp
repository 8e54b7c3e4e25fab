/*
 * Checks the rules that tie a part's index, its file name and the '#' pattern of its set together.
 * Some tests go from an index to a name, others from typed text or a part's name back to the
 * pattern. Tables hold most inputs with their expected results, and the tests share no state, so
 * they can run in any order.
 */
#include <gtest/gtest.h>

#include "core/format/part_name.h"

namespace zendril {
namespace {

TEST(PartNames, ExtensionsAndCaptions) {
    // Index 0 has no number and each later one carries index - 1, so index 11 ends in ".ZDP10".
    const std::tuple<int64_t, const char*, const char*> cases[] = {
        {0, ".ZDP", "ZDP"},       {1, ".ZDP0", "ZDP0"},       {2, ".ZDP1", "ZDP1"},
        {10, ".ZDP9", "ZDP9"},    {11, ".ZDP10", "ZDP10"},    {16777214, ".ZDP16777213", "ZDP16777213"},
    };
    for (const auto& [index, extension, caption] : cases) {
        EXPECT_EQ(PartExtension(index), extension) << index;
        EXPECT_EQ(PartCaption(index), caption) << index;
    }
}

TEST(PartNames, PathOfPartFromPattern) {
    const std::tuple<const char*, int64_t, const char*> cases[] = {
        {"/out/film.avi.ZDP#", 0, "/out/film.avi.ZDP"},
        {"/out/film.avi.ZDP#", 1, "/out/film.avi.ZDP0"},
        {"/out/film.avi.ZDP#", 12, "/out/film.avi.ZDP11"},
        // A dot in a folder name is no extension: the extension is appended.
        {"/out.d/film", 0, "/out.d/film.ZDP"},
        {"film", 2, "film.ZDP1"},
    };
    for (const auto& [pattern, index, path] : cases) EXPECT_EQ(PartPath(pattern, index), path);
}

TEST(PartNames, CompletePartPattern) {
    // Text ending in ".zdp" in either case gains a '#' and keeps its letters. "x.ZDP0" counts as
    // an ordinary name here and gets ".ZDP#" appended, unlike in SetPatternOf below.
    const std::pair<const char*, const char*> cases[] = {
        {"/d/film.avi", "/d/film.avi.ZDP#"},
        {"/d/film.zdp", "/d/film.zdp#"},
        {"/d/film.ZDP", "/d/film.ZDP#"},
        {"/d/film.ZDP#", "/d/film.ZDP#"},
        {"/d/x.zdp#", "/d/x.zdp#"},
        {"/d/x.ZDP0", "/d/x.ZDP0.ZDP#"},
        {"/d/noext", "/d/noext.ZDP#"},
        {"/d.zdp/noext", "/d.zdp/noext.ZDP#"},
        {"", ".ZDP#"},
    };
    for (const auto& [text, pattern] : cases) EXPECT_EQ(CompletePartPattern(text), pattern) << text;
}

TEST(PartNames, PartFileRecognisedByTheThreeLettersAfterTheDot) {
    // What follows the three letters does not matter: ".zdpfoo" passes, so true does not prove
    // that a number follows.
    const std::pair<const char*, bool> cases[] = {
        {"/s/x.zdp", true},   {"/s/x.ZDP7", true},  {"/s/x.zdp12", true}, {"/s/x.ZDP#", true},
        {"/s/x.Zdp", true},   {"/s/x.zd", false},   {"/s/x.avi", false},  {"/s/zdp", false},
        {"/s.zdp/x", false},  {"/s/x.zdpfoo", true},
    };
    for (const auto& [path, isPart] : cases) EXPECT_EQ(IsPartFileName(path), isPart) << path;
}

// Whatever part a user names, the set of its first part is meant; a name
// that is no part is completed to the set beside it.
TEST(PartNames, SetPatternOfAnyPart) {
    // The digits go and the letters keep their case, as "x.zDp7" gives "x.zDp#".
    const std::pair<const char*, const char*> cases[] = {
        {"/d/film.bin.ZDP3", "/d/film.bin.ZDP#"},
        {"/d/film.bin.ZDP", "/d/film.bin.ZDP#"},
        {"/d/film.bin.ZDP#", "/d/film.bin.ZDP#"},
        {"/d/film.bin.ZDP0", "/d/film.bin.ZDP#"},
        {"/d/film.bin.zdp12", "/d/film.bin.zdp#"},
        {"/d/x.zDp7", "/d/x.zDp#"},
        {"relative.ZDP4", "relative.ZDP#"},
        {"/d/film.bin", "/d/film.bin.ZDP#"},
        {"/d.ZDP3/film", "/d.ZDP3/film.ZDP#"},
        {"/d/film.ZDP3.txt", "/d/film.ZDP3.txt.ZDP#"},
        {"", ".ZDP#"},
    };
    for (const auto& [path, pattern] : cases) EXPECT_EQ(SetPatternOf(path), pattern) << path;
}

TEST(PartNames, FolderAndFileName) {
    // The slash stays with the folder, so FolderOf plus FileNameOf gives the path back.
    EXPECT_EQ(FolderOf("/a/b/c.txt"), "/a/b/");
    EXPECT_EQ(FolderOf("c.txt"), "");
    EXPECT_EQ(FileNameOf("/a/b/c.txt"), "c.txt");
    EXPECT_EQ(RemoveExtension("/a/movie.avi.ZDP#"), "/a/movie.avi");
}

}  // namespace
}  // namespace zendril
