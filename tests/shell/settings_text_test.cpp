// The settings file: what is read, what is refused whole, and the recent-files list kept in it.
#include "shell/settings_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(SettingsTextTest, ReadsOurFileAndWritesItBackTheSame)
{
    const std::string text = "; written by Korvex3D\r\n[Korvex3D]\r\nrecent1=C:\\models\\tank.ase\r\n\r\n"
                             "threads = 2\nmodel.texture=on";
    SettingsStore store;
    ASSERT_TRUE(ParseSettingsText(text, &store));
    ASSERT_EQ(store.entries.size(), 3u);
    EXPECT_EQ(*FindSetting(store, "recent1"), "C:\\models\\tank.ase");
    EXPECT_EQ(*FindSetting(store, "threads"), "2");
    EXPECT_EQ(FindSetting(store, "fog"), nullptr);

    SettingsStore again;
    ASSERT_TRUE(ParseSettingsText(FormatSettingsText(store), &again));
    EXPECT_EQ(again.entries, store.entries);

    // An empty section is a valid, empty file; a name in the code page passes as bytes.
    EXPECT_TRUE(ParseSettingsText("[Korvex3D]\n", &store));
    EXPECT_TRUE(store.entries.empty());
    EXPECT_TRUE(ParseSettingsText("[Korvex3D]\nrecent1=C:\\mod\xE8les\\caf\xE9.ase\n", &store));
}

TEST(SettingsTextTest, DamagedOrForeignFilesAreRefusedWhole)
{
    const std::string refused[] = {
        "",                                           // no heading
        "recent1=C:\\a.ase\n[Korvex3D]\n",            // entry before the heading
        "[Other]\nrecent1=C:\\a.ase\n",               // someone else's file
        "[Korvex3D]\nrecent1=C:\\a.ase\n[Other]\n",   // a second section
        "[Korvex3D]\njust some words\n",              // not key=value
        "[Korvex3D]\n=C:\\a.ase\n",                   // no key
        "[Korvex3D]\nrecent 1=C:\\a.ase\n",           // a key with a space
        "[Korvex3D]\nrecent1=a\nrecent1=b\n",         // a key twice
        "[Korvex3D]\nrecent1=C:\\a\x01.ase\n",        // a control character
        std::string("[Korvex3D]\nrecent1=C:\\a\0.ase\n", 24), // a NUL byte
        "[Korvex3D]\nrecent1=" + std::string(SETTINGS_VALUE_LIMIT + 1, 'x') + "\n",
        "[Korvex3D]\n" + std::string(SETTINGS_KEY_LIMIT + 1, 'k') + "=1\n",
        "[Korvex3D]\n" + std::string(SETTINGS_TEXT_LIMIT, ';') + "\n",
        "\x89PNG\r\n\x1a\n\0\0\0\rIHDR",               // a binary file
    };
    for (const std::string& text : refused) {
        SCOPED_TRACE(text.substr(0, 40));
        SettingsStore store;
        store.entries.emplace_back("left", "over");
        EXPECT_FALSE(ParseSettingsText(text, &store));
        EXPECT_TRUE(store.entries.empty());
    }
}

TEST(SettingsTextTest, SetRefusesWhatTheFileCouldNotHold)
{
    SettingsStore store;
    EXPECT_TRUE(SetSetting(&store, "threads", "4"));
    EXPECT_TRUE(SetSetting(&store, "threads", "2"));
    EXPECT_EQ(store.entries.size(), 1u);
    EXPECT_EQ(*FindSetting(store, "threads"), "2");
    EXPECT_FALSE(SetSetting(&store, "bad key", "1"));
    EXPECT_FALSE(SetSetting(&store, "name", "two\nlines"));
    EXPECT_FALSE(SetSetting(&store, "name", " padded"));
    EXPECT_EQ(store.entries.size(), 1u);
    RemoveSetting(&store, "threads");
    EXPECT_TRUE(store.entries.empty());
}

TEST(SettingsTextTest, RecentFilesKeepEightMostRecentFirstWithoutRepeats)
{
    std::vector<std::string> files;
    for (int i = 1; i <= 10; ++i) {
        AddRecentFile(&files, "C:\\m\\" + std::to_string(i) + ".ase");
    }
    ASSERT_EQ(files.size(), RECENT_FILE_LIMIT);
    EXPECT_EQ(files.front(), "C:\\m\\10.ase");
    EXPECT_EQ(files.back(), "C:\\m\\3.ase");
    AddRecentFile(&files, "c:\\M\\5.ASE"); // the same file in other case moves up, not in twice
    EXPECT_EQ(files.size(), RECENT_FILE_LIMIT);
    EXPECT_EQ(files.front(), "c:\\M\\5.ASE");
    EXPECT_EQ(files[6], "C:\\m\\4.ase");
    RemoveRecentFile(&files, "C:\\m\\10.ASE");
    EXPECT_EQ(files.size(), RECENT_FILE_LIMIT - 1);

    SettingsStore store;
    SetSetting(&store, "threads", "2");
    StoreRecentFiles(&store, files);
    SettingsStore read;
    ASSERT_TRUE(ParseSettingsText(FormatSettingsText(store), &read));
    EXPECT_EQ(RecentFilesFromSettings(read), files);
    EXPECT_EQ(*FindSetting(read, "threads"), "2"); // other settings survive

    // Gaps, repeats and keys past the eighth in a hand-edited file are skipped.
    ASSERT_TRUE(ParseSettingsText("[Korvex3D]\nrecent3=C:\\b.ase\nrecent1=C:\\a.ase\nrecent2=\n"
                                  "recent4=C:\\A.ASE\nrecent9=C:\\z.ase\n",
                                  &read));
    EXPECT_EQ(RecentFilesFromSettings(read), (std::vector<std::string>{"C:\\a.ase", "C:\\b.ase"}));
}

TEST(SettingsTextTest, FileBytesDecodeFromEveryEncodingTheFileMayHave)
{
    // "[Korvex3D]\r\nrecent1=C:\модель_模型.obj\r\n" as UTF-8, the form our files are written in.
    const std::string utf8 = "[Korvex3D]\r\nrecent1=C:\\\xD0\xBC\xD0\xBE\xD0\xB4\xD0\xB5\xD0\xBB\xD1\x8C_\xE6\xA8\xA1\xE5\x9E\x8B.obj\r\n";
    std::string utf16 = "\xFF\xFE";
    const char16_t* wide = u"[Korvex3D]\r\nrecent1=C:\\\u043C\u043E\u0434\u0435\u043B\u044C_\u6A21\u578B.obj\r\n";
    for (const char16_t* unit = wide; *unit != u'\0'; ++unit) {
        utf16 += static_cast<char>(*unit & 0xFF);
        utf16 += static_cast<char>(*unit >> 8);
    }
    struct Row {
        std::string bytes;
        SettingsEncoding encoding;
        std::string text;
        const char* note;
    };
    const Row rows[] = {
        {utf8, SETTINGS_UTF8, utf8, "UTF-8 without a mark, as written"},
        {"\xEF\xBB\xBF" + utf8, SETTINGS_UTF8, utf8, "UTF-8 with a mark, as an editor saves it"},
        {utf16, SETTINGS_UTF16LE, utf8, "UTF-16 LE with its mark"},
        {utf16 + "[", SETTINGS_UTF16LE, utf8, "UTF-16 with an odd last byte"},
        {"\xFF\xFE", SETTINGS_UTF16LE, "", "UTF-16, nothing after the mark"},
        {"", SETTINGS_UTF8, "", "empty"},
        // An ANSI file of an older version: read by the system (unchanged on POSIX).
        {"[Korvex3D]\r\nrecent1=C:\\caf\xE9.ase\r\n", SETTINGS_SYSTEM_CODE_PAGE,
         "[Korvex3D]\r\nrecent1=C:\\caf\xE9.ase\r\n", "Windows-1252 bytes, not UTF-8"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        std::string text = "left over";
        EXPECT_EQ(DecodeSettingsBytes(row.bytes, &text), row.encoding);
        EXPECT_EQ(text, row.text);
    }

    // What every form gives parses to the same recent file, and is written back as UTF-8.
    SettingsStore store;
    std::string text;
    DecodeSettingsBytes(utf16, &text);
    ASSERT_TRUE(ParseSettingsText(text, &store));
    const std::vector<std::string> recent = RecentFilesFromSettings(store);
    ASSERT_EQ(recent.size(), 1u);
    EXPECT_EQ(recent[0], "C:\\\xD0\xBC\xD0\xBE\xD0\xB4\xD0\xB5\xD0\xBB\xD1\x8C_\xE6\xA8\xA1\xE5\x9E\x8B.obj");
    EXPECT_EQ(FormatSettingsText(store), utf8);
}

} // namespace

// The software frame's thread count: a count from 1 to 64 as written, else one per processor.
TEST(SettingsTextTest, ThreadCountIsACountOrOnePerProcessor)
{
    const struct {
        const char* value; // null: the key is absent
        int threads;
    } cases[] = {
        {nullptr, 0}, {"0", 0}, {"1", 1}, {"2", 2}, {"64", 64}, {"65", 0}, {"99", 0}, {"100", 0},
        {"-1", 0}, {"+2", 0}, {" 2", 0}, {"2x", 0}, {"", 0}, {"0x10", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value != nullptr ? c.value : "(absent)");
        SettingsStore store;
        if (c.value != nullptr) {
            store.entries.emplace_back("threads", c.value);
        }
        EXPECT_EQ(RenderThreadsFromSettings(store), c.threads);
    }
}

// The mode last chosen in the dialog: written under its command-line name, read back as the same
// DisplayMode value; a file from before the key existed still reads, with no mode remembered.
TEST(SettingsTextTest, DisplayModeRoundTripsAndOlderFilesStillRead)
{
    for (const int mode : {0, 2, 3}) {
        SCOPED_TRACE(mode);
        SettingsStore store;
        ASSERT_TRUE(StoreDisplayMode(&store, mode));
        SettingsStore read;
        ASSERT_TRUE(ParseSettingsText(FormatSettingsText(store), &read));
        EXPECT_EQ(DisplayModeFromSettings(read), mode);
    }

    SettingsStore old;
    ASSERT_TRUE(ParseSettingsText("[Korvex3D]\r\nrecent1=C:\\models\\tank.ase\r\nthreads=2\r\nfog=0\r\n", &old));
    EXPECT_EQ(DisplayModeFromSettings(old), -1);
    ASSERT_TRUE(StoreDisplayMode(&old, 2));
    ASSERT_TRUE(StoreDisplayMode(&old, 3)); // a second choice replaces the first
    SettingsStore read;
    ASSERT_TRUE(ParseSettingsText(FormatSettingsText(old), &read));
    EXPECT_EQ(DisplayModeFromSettings(read), 3);
    EXPECT_EQ(RecentFilesFromSettings(read), std::vector<std::string>{"C:\\models\\tank.ase"});
    EXPECT_EQ(RenderThreadsFromSettings(read), 2);
    EXPECT_EQ(*FindSetting(read, "fog"), "0");
    EXPECT_EQ(read.entries.size(), 4u);

    // DirectDraw is not offered by the dialog, so it is neither stored nor read back.
    for (const int mode : {1, -1, 4}) {
        SCOPED_TRACE(mode);
        EXPECT_FALSE(StoreDisplayMode(&read, mode));
        EXPECT_EQ(DisplayModeFromSettings(read), 3);
    }
    for (const char* value : {"directdraw", "Software", "OpenGL", "0", "2", "", "software opengl"}) {
        SCOPED_TRACE(value);
        SettingsStore store;
        store.entries.emplace_back("mode", value);
        EXPECT_EQ(DisplayModeFromSettings(store), -1);
    }
}

// The window's view settings: written and read back, each kept apart from the others, and a file
// from before they existed reads as the defaults the caller gives.
TEST(SettingsTextTest, ViewSettingsRoundTripAndOlderFilesGiveTheDefaults)
{
    const ViewSettings defaults{1, 0, 2};
    SettingsStore old;
    ASSERT_TRUE(ParseSettingsText("[Korvex3D]\r\nmodelTexture=1\r\nrecent1=C:\\models\\tank.ase\r\n", &old));
    const ViewSettings fromOld = ViewSettingsFromStore(old, defaults);
    EXPECT_EQ(fromOld.vertexColors, 1);
    EXPECT_EQ(fromOld.clipNearPlane, 0);
    EXPECT_EQ(fromOld.pointSize, 2);

    for (const ViewSettings& chosen : {ViewSettings{0, 1, 5}, ViewSettings{1, 0, 1}, ViewSettings{0, 0, 3}}) {
        SettingsStore store = old;
        StoreViewSettings(&store, chosen);
        SettingsStore again;
        ASSERT_TRUE(ParseSettingsText(FormatSettingsText(store), &again));
        const ViewSettings read = ViewSettingsFromStore(again, defaults);
        EXPECT_EQ(read.vertexColors, chosen.vertexColors);
        EXPECT_EQ(read.clipNearPlane, chosen.clipNearPlane);
        EXPECT_EQ(read.pointSize, chosen.pointSize);
        EXPECT_EQ(*FindSetting(again, "modelTexture"), "1"); // the other keys stay
        EXPECT_EQ(RecentFilesFromSettings(again), std::vector<std::string>{"C:\\models\\tank.ase"});
    }
}

TEST(SettingsTextTest, ViewSettingOutOfRangeFallsBackAloneAndLeavesTheOthers)
{
    const struct {
        const char* text;
        ViewSettings expected;
    } cases[] = {
        {"vertexColors=0\nclipNearPlane=1\npointSize=4", {0, 1, 4}},
        {"vertexColors=2\nclipNearPlane=1\npointSize=4", {1, 1, 4}},
        {"vertexColors=yes\nclipNearPlane=1\npointSize=1", {1, 1, 1}},
        {"vertexColors=0\nclipNearPlane=-1\npointSize=5", {0, 0, 5}},
        {"vertexColors=0\npointSize=0", {0, 0, 2}},
        {"pointSize=6", {1, 0, 2}},
        {"pointSize=-3", {1, 0, 2}},
        {"pointSize=+3", {1, 0, 2}},
        {"pointSize=3.5", {1, 0, 2}},
        {"pointSize=99999999999999", {1, 0, 2}},
        {"pointSize=", {1, 0, 2}},
        {"pointSize=03", {1, 0, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        SettingsStore store;
        ASSERT_TRUE(ParseSettingsText(std::string("[Korvex3D]\n") + c.text + "\n", &store));
        const ViewSettings read = ViewSettingsFromStore(store, ViewSettings{1, 0, 2});
        EXPECT_EQ(read.vertexColors, c.expected.vertexColors);
        EXPECT_EQ(read.clipNearPlane, c.expected.clipNearPlane);
        EXPECT_EQ(read.pointSize, c.expected.pointSize);
    }
}
