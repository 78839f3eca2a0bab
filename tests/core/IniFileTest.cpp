/*
 * Pins down how an ini document is read, merged, converted and written back. LoadText puts text in
 * a file and loads it, while ReadAll fetches a saved file as raw bytes for exact comparison.
 * Entries are then looked up by section and key, and a line without a key is stored under its
 * number, counted from the last header. Sections and entries keep the order in which they first
 * appeared, so the expected texts depend on the order of the calls.
 */
#include "core/IniFile.h"

#include "core/Log.h"
#include "tests/support/LogCapture.h"

#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>

namespace
{
std::string TempPath(const char* name)
{
    // In the working folder, named after the case: parallel cases never share a file.
    return std::string("ini_") + name + "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
}

IniFile LoadText(const std::string& text, const char* name = "in")
{
    std::string path = TempPath(name);
    // The temporary stream closes at the end of this statement, so the text is on disk before Load
    // opens the file. Binary mode keeps "\r" and zero bytes as given.
    std::ofstream(path, std::ios::binary) << text;
    IniFile ini;
    EXPECT_TRUE(ini.Load(path));
    return ini;
}

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}
} // namespace

TEST(IniFile, ReadingRules)
{
    IniFile ini = LoadText("before\n"
                           "[video]junk\n"
                           "width = 1024 \n"
                           "height=768\n"
                           "servername = Bob \r\n"
                           "empty =\n"
                           "; not a comment\n"
                           "\n"
                           "[video\n"
                           "x = 1\n");
    // Lines ahead of the first header belong to the section with the empty name, and this one has
    // no "=", so its key is "0".
    EXPECT_EQ(ini.GetString("", "0"), "before");
    // The separator takes one space on each side of "="; the space at the end of the line stays in
    // the value, and GetInt still reads the number.
    EXPECT_EQ(ini.GetString("video", "width"), "1024 ");
    int width = -1;
    EXPECT_TRUE(ini.GetInt("video", "width", width));
    EXPECT_EQ(width, 1024);
    // The separator is assumed to be " = ": height=768 gives key "heigh" and value "68".
    EXPECT_EQ(ini.GetString("video", "heigh"), "68");
    // The "\r" of a Windows line end is dropped, but the space before it is kept.
    EXPECT_EQ(ini.GetString("video", "servername"), "Bob ");
    EXPECT_EQ(ini.GetString("video", "empty"), "");
    EXPECT_EQ(ini.GetString("video", "; not a commen"), "");
    // Four lines with keys come before this one in the section, yet it gets "0": the counter moves
    // on keyless lines only.
    EXPECT_EQ(ini.GetString("video", "0"), "; not a comment");
    // "[video" without "]" is the section with the empty name.
    EXPECT_EQ(ini.GetString("", "x"), "1");
    // The unclosed header goes back to the section that "before" opened, so there are just "" and
    // "video".
    EXPECT_EQ(ini.Sections().count, 2);
}

TEST(IniFile, KeylessLinesRestartPerHeaderAndOverwrite)
{
    // The second [data] counts from 0 again, so "A" replaces "a" under key "0", while "b" and "c"
    // keep keys "1" and "2".
    IniFile ini = LoadText("[data]\na\nb\nc\n[other]\nq\n[data]\nA\n");
    const Array<IniEntry>* data = ini.GetSection("data");
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(data->count, 3);
    EXPECT_EQ((*data)[0].key, "0");
    EXPECT_EQ((*data)[0].value, "A");
    EXPECT_EQ((*data)[2].key, "2");
    EXPECT_EQ((*data)[2].value, "c");
    EXPECT_EQ(ini.GetString("other", "0"), "q");
    EXPECT_EQ(ini.GetSection("missing"), nullptr);
}

TEST(IniFile, LongLineIsReadAsSeveralLines)
{
    std::string line(300, 'x');
    IniFile ini = LoadText("[s]\n" + line + "\n");
    // One read takes at most 254 characters. The 300 become pieces of 254 and 46, each numbered as
    // a keyless line of its own.
    EXPECT_EQ(ini.GetString("s", "0"), std::string(254, 'x'));
    EXPECT_EQ(ini.GetString("s", "1"), std::string(46, 'x'));
}

TEST(IniFile, Conversions)
{
    // Only "1", "true" and "TRUE" count as true; "True" does not. Integers take the leading
    // number, so "12abc" gives 12, and text without one gives 0.
    struct Case
    {
        const char* value;
        bool b;
        int i;
    } cases[] = {{"1", true, 1},  {"TRUE", true, 0}, {"true", true, 0},    {"True", false, 0},
                 {"0", false, 0}, {"", false, 0},    {"12abc", false, 12}, {"-3", false, -3}};
    for (const Case& c : cases)
    {
        IniFile ini;
        ini.SetString("s", "k", c.value);
        // Starts from the opposite of the expected value, so a GetBool that leaves it untouched
        // fails the check below.
        bool b = !c.b;
        int i = 99;
        EXPECT_TRUE(ini.GetBool("s", "k", b));
        EXPECT_TRUE(ini.GetInt("s", "k", i));
        EXPECT_EQ(b, c.b) << c.value;
        EXPECT_EQ(i, c.i) << c.value;
    }
    IniFile empty;
    int i = 5;
    bool b = true;
    // A missing key still writes the output: 5 becomes 0 and true becomes false, so a caller's
    // default set beforehand does not survive.
    empty.GetInt("none", "none", i);
    empty.GetBool("none", "none", b);
    EXPECT_EQ(i, 0);
    EXPECT_FALSE(b);
}

TEST(IniFile, SaveFormatAndRoundTrip)
{
    IniFile ini;
    EXPECT_FALSE(ini.HasSections());
    ini.SetInt("video", "width", 800);
    EXPECT_TRUE(ini.HasSections());
    std::string path = TempPath("out");
    ASSERT_TRUE(ini.Save(path));
    EXPECT_EQ(ReadAll(path), "[video]\nwidth = 800\n\n");

    ini.SetBool("video", "fullscreen", true);
    ini.SetString("network", "servername", "Bob ");
    ini.SetInt("video", "width", 640); // replaced in place, order kept
    ASSERT_TRUE(ini.Save(path));
    std::string first = ReadAll(path);
    EXPECT_EQ(first, "[video]\nwidth = 640\nfullscreen = 1\n\n[network]\nservername = Bob \n\n");

    IniFile again;
    ASSERT_TRUE(again.Load(path));
    std::string path2 = TempPath("out2");
    ASSERT_TRUE(again.Save(path2));
    // Equal bytes also show that the blank line ending each section is not read back as a keyless
    // entry, and that the space after "Bob" survives.
    EXPECT_EQ(ReadAll(path2), first);
}

TEST(IniFile, UnopenableFilesLogAndLeaveDocument)
{
    std::string logged;
    SetLogSink([&](const std::string& s) { logged += s; });
    IniFile ini;
    ini.SetString("a", "b", "c");
    EXPECT_FALSE(ini.Load("/nonexistent/dir/settings.ini"));
    EXPECT_FALSE(ini.Save("/nonexistent/dir/settings.ini"));
    // The sink refers to the local string, so it must be removed before the test returns.
    SetLogSink(nullptr);
    EXPECT_EQ(logged, "Failed to open ini file /nonexistent/dir/settings.ini\n"
                      "Failed to open ini file /nonexistent/dir/settings.ini\n");
    EXPECT_EQ(ini.GetString("a", "b"), "c");
    EXPECT_EQ(ini.Sections().count, 1);
}

TEST(IniFile, BinaryGarbageNeverFails)
{
    std::string garbage;
    // The multiplier is odd, so the low byte runs through all 256 values, among them zero bytes,
    // line ends, brackets and "=".
    for (int i = 0; i < 2000; ++i)
        garbage.push_back(static_cast<char>((i * 7919) & 0xff));
    IniFile ini = LoadText(garbage);
    (void)ini.HasSections();
    SUCCEED();
}

// An endless or huge file is refused unread, leaving the document as it was; a long file of
// keyless lines loads with every line in place.
TEST(IniFile, SizeIsBoundedAndLongFilesLoadWhole)
{
    IniFile ini;
    ini.SetString("video", "width", "800");
    {
        LogCapture log;
        EXPECT_FALSE(ini.Load("/dev/zero"));
        EXPECT_NE(log.text.find("Ini file /dev/zero is larger than"), std::string::npos) << log.text;
    }
    EXPECT_EQ(ini.Sections().count, 1);
    EXPECT_EQ(ini.GetString("video", "width"), "800");

    const int lines = 100000;
    std::string text = "[data]\n";
    for (int i = 0; i < lines; ++i)
        text += "row" + std::to_string(i) + "\n";
    text += "[video]\nwidth = 1024\n";
    const std::string path = TempPath("long");
    std::ofstream(path, std::ios::binary) << text;
    ASSERT_TRUE(ini.Load(path));
    const Array<IniEntry>* data = ini.GetSection("data");
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(data->count, lines);
    // Numbering starts at 0, so the last of the 100000 rows has key "99999" and value "row99999".
    EXPECT_EQ((*data)[lines - 1].key, std::to_string(lines - 1));
    EXPECT_EQ((*data)[lines - 1].value, "row" + std::to_string(lines - 1));
    // Loading merges: the existing key keeps its place and takes the file's value.
    EXPECT_EQ(ini.Sections()[0].name, "video");
    EXPECT_EQ(ini.GetString("video", "width"), "1024");
    EXPECT_EQ(ini.GetSection("video")->count, 1);
}

// Text in memory reads by the file's rules and merges the same way; Text is what Save writes,
// byte for byte, so a document goes to text and back unchanged.
TEST(IniFile, ParseAndTextMatchTheFile)
{
    const std::string text = "[video]\nwidth = 1024\nheight = 768\n[data]\na\nb\n";
    IniFile fromFile = LoadText(text);
    IniFile fromText;
    fromText.Parse(text);
    EXPECT_EQ(fromText.Text(), fromFile.Text());
    EXPECT_EQ(fromText.GetString("data", "1"), "b");

    // Merging into the text above replaces key "0" and width where they stand, keeps height and
    // "b", which the new text does not mention, and adds [audio] at the end.
    fromText.Parse("[data]\nA\n[video]\nwidth = 640\n[audio]\nvolume = 3\n");
    EXPECT_EQ(fromText.Text(), "[video]\nwidth = 640\nheight = 768\n\n[data]\n0 = A\n1 = b\n\n"
                               "[audio]\nvolume = 3\n\n");
    const std::string path = TempPath("out");
    ASSERT_TRUE(fromText.Save(path));
    EXPECT_EQ(ReadAll(path), fromText.Text());

    // A zero byte ends its line, as it does in a file.
    const char zero[] = "[s]\nk = v\0tail\nx = 1\n";
    IniFile withZero;
    // The length is passed explicitly, as a plain C string would end at the inner zero; the 1
    // taken off is the literal's own terminator. "tail" is skipped and reading resumes after the
    // next line end.
    withZero.Parse(std::string_view(zero, sizeof zero - 1));
    EXPECT_EQ(withZero.GetString("s", "k"), "v");
    EXPECT_EQ(withZero.GetString("s", "x"), "1");
}
