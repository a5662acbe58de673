// The path helpers on the paths both builds meet: POSIX ones, and the viewer's Windows ones with
// drive letters, backslashes, mixed separators and UNC shares; joins that try to leave the folder
// with "..", roots, drives, schemes or device names.
#include "files/file_paths.h"

#include <gtest/gtest.h>

#include <string>

// Each row splits a path at its last slash or backslash: FolderOf keeps everything up to and
// including it, and LastComponent keeps what follows. A drive prefix with no separator counts as
// the folder, so "C:box.obj" gives "C:" and "box.obj". A bare name or an empty path gets the
// folder "./". A path ending in a separator, such as "C:\\maps\\" or "/", has an empty last
// component.
TEST(FilePathsTest, FolderOfAndLastComponent)
{
    const struct {
        const char* path;
        const char* folder;
        const char* last;
    } cases[] = {
        {"/models/box.gltf", "/models/", "box.gltf"},
        {"Z:\\work\\models with spaces\\Box.gltf", "Z:\\work\\models with spaces\\", "Box.gltf"},
        {"C:/mixed\\sep/box.obj", "C:/mixed\\sep/", "box.obj"},
        {"\\\\server\\share\\box.ase", "\\\\server\\share\\", "box.ase"},
        {"C:box.obj", "C:", "box.obj"},
        {"C:\\box.obj", "C:\\", "box.obj"},
        {"box.obj", "./", "box.obj"},
        {"", "./", ""},
        {"C:\\maps\\", "C:\\maps\\", ""},
        {"/", "/", ""},
    };
    for (const auto& c : cases) {
        // The trace puts the input path on both expectations below, so a failure names the row
        // that caused it.
        SCOPED_TRACE(c.path);
        EXPECT_EQ(FolderOf(c.path), c.folder);
        EXPECT_EQ(LastComponent(c.path), c.last);
    }
}

// A reserved stem matches in any letter case, with or without anything from the first dot on
// ("com1.tar.gz", "NUL."), and spaces before the dot are ignored ("nul .txt"). Numbered ports
// count for the digits shown, 1 and 9, but not for 0 or 10. The stem must be the whole reserved
// word, so "console", "nul_texture.png", "auxiliary.bin" and "CONIN" without its dollar sign are
// ordinary names. So are a reserved word used only as the extension, "x.con", and the empty name.
TEST(FilePathsTest, DeviceNamesInAnyCaseWithOrWithoutExtension)
{
    const struct {
        const char* name;
        bool device;
    } cases[] = {
        {"CON", true},       {"con", true},        {"Nul.txt", true},   {"aux.png", true},  {"PRN", true},
        {"COM1", true},      {"com9.mtl", true},   {"LPT1.bin", true},  {"lpt9", true},     {"CONIN$", true},
        {"conout$.x", true}, {"nul .txt", true},   {"NUL.", true},      {"com1.tar.gz", true},
        {"COM0", false},     {"COM10", false},     {"LPT", false},      {"console", false}, {"nul_texture.png", false},
        {"CONIN", false},    {"", false},          {"auxiliary.bin", false}, {"x.con", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsDeviceName(c.name), c.device) << c.name;
    }
}

// JoinCompanion writes the path only on COMPANION_INSIDE. Backslashes in the name become forward
// slashes, while the folder keeps its own separators. "." and empty segments drop out and ".."
// removes the segment before it, so "sub//x/../a.mtl" lands at "/models/sub/a.mtl". A folder
// without a trailing separator gets "/", except a bare drive: "C:" plus "a.bin" gives "C:a.bin".
// Names that climb above the folder, start at a root, share or drive, or hold a colon are OUTSIDE.
// Empty results, trailing separators, device names in any segment and an empty folder are
// BAD_NAME.
TEST(FilePathsTest, JoinKeepsCompanionsInsideTheFolder)
{
    // The Windows folder has spaces and backslashes, and its expected paths are built as windows +
    // name, so the folder part must come back byte for byte.
    const std::string posix = "/models/";
    const std::string windows = "Z:\\work\\models with spaces\\";
    const struct {
        std::string folder;
        const char* name;
        CompanionJoin join;
        std::string path;
    } cases[] = {
        {posix, "box.bin", COMPANION_INSIDE, "/models/box.bin"},
        {windows, "Box0.bin", COMPANION_INSIDE, windows + "Box0.bin"},
        {windows, "textures\\a.png", COMPANION_INSIDE, windows + "textures/a.png"},
        {posix, "textures/a.png", COMPANION_INSIDE, "/models/textures/a.png"},
        {posix, "./././a.mtl", COMPANION_INSIDE, "/models/a.mtl"},
        {posix, ".\\a.mtl", COMPANION_INSIDE, "/models/a.mtl"},
        {posix, "sub//x/../a.mtl", COMPANION_INSIDE, "/models/sub/a.mtl"},
        {posix, "a+b.bin", COMPANION_INSIDE, "/models/a+b.bin"},
        {"/models", "a.bin", COMPANION_INSIDE, "/models/a.bin"},
        {"C:", "a.bin", COMPANION_INSIDE, "C:a.bin"},
        {"\\\\server\\share\\", "a.bin", COMPANION_INSIDE, "\\\\server\\share\\a.bin"},
        {posix, "../a.bin", COMPANION_OUTSIDE, ""},
        {posix, "sub/../../a.bin", COMPANION_OUTSIDE, ""},
        {windows, "..\\..\\Windows\\win.ini", COMPANION_OUTSIDE, ""},
        {posix, "/etc/passwd", COMPANION_OUTSIDE, ""},
        {posix, "\\etc\\passwd", COMPANION_OUTSIDE, ""},
        {windows, "\\\\server\\share\\t.png", COMPANION_OUTSIDE, ""},
        {windows, "C:\\Windows\\win.ini", COMPANION_OUTSIDE, ""},
        {windows, "C:win.ini", COMPANION_OUTSIDE, ""},
        {posix, "http://example.com/a.bin", COMPANION_OUTSIDE, ""},
        {posix, "file:a.bin", COMPANION_OUTSIDE, ""},
        {posix, "a.bin:stream", COMPANION_OUTSIDE, ""},
        {posix, "", COMPANION_BAD_NAME, ""},
        {posix, ".", COMPANION_BAD_NAME, ""},
        {posix, "sub/..", COMPANION_BAD_NAME, ""},
        {posix, "textures/", COMPANION_BAD_NAME, ""},
        {posix, "CON", COMPANION_BAD_NAME, ""},
        {windows, "maps\\aux.png", COMPANION_BAD_NAME, ""},
        {"", "a.bin", COMPANION_BAD_NAME, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder + " + " + c.name);
        // The path starts empty for every row, so rows expecting "" pass only if a refused join
        // leaves nothing in it.
        std::string path;
        EXPECT_EQ(JoinCompanion(c.folder, c.name, &path), c.join);
        EXPECT_EQ(path, c.path);
    }
    std::string path;
    // The name is built with an explicit length of 3 so the NUL byte stays inside the std::string;
    // a plain literal would stop at the NUL and pass just "a". The join must refuse the whole name
    // rather than cut it at the NUL.
    EXPECT_EQ(JoinCompanion(posix, std::string("a\0b", 3), &path), COMPANION_BAD_NAME);
}

// Containment goes by whole path components, not by string prefix: "/models2/a.bin" is outside
// "/models", the folder is not inside itself, and a path passing through ".." is not inside. The
// "\\\\?\\" pair is inside only when ignoreCase is true. A share prefix must match exactly, so one
// leading backslash, or "//" against "/server", is outside. An empty folder contains nothing,
// while "/" contains "/a.bin".
TEST(FilePathsTest, InsideFolderPartByPart)
{
    const struct {
        const char* folder;
        const char* path;
        bool ignoreCase;
        bool inside;
    } cases[] = {
        {"/models", "/models/a.bin", false, true},
        {"/models/", "/models/sub/a.bin", false, true},
        {"/models", "/models", false, false},
        {"/models", "/models2/a.bin", false, false},
        {"/models", "/Models/a.bin", false, false},
        {"/models", "/etc/passwd", false, false},
        {"/models", "/models/../etc/passwd", false, false},
        {"/", "/a.bin", false, true},
        {"\\\\?\\Z:\\work\\Models", "\\\\?\\Z:\\WORK\\models\\Box0.bin", true, true},
        {"\\\\?\\Z:\\work\\Models", "\\\\?\\Z:\\WORK\\models\\Box0.bin", false, false},
        {"C:\\models", "C:/models/a.bin", true, true},
        {"C:\\models", "D:\\models\\a.bin", true, false},
        {"\\\\server\\share", "\\\\server\\share\\a.bin", true, true},
        {"\\\\server\\share", "\\server\\share\\a.bin", true, false},
        {"/server/share", "//server/share/a.bin", false, false},
        {"", "a.bin", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PathInsideFolder(c.folder, c.path, c.ignoreCase), c.inside) << c.folder << " | " << c.path;
    }
}

// "%20" and the lower-case "%2b" decode to a space and a plus, while a literal '+' stays a plus
// rather than becoming a space. A '%' followed by too few characters, or by ones that are not
// hexadecimal digits, makes the call return false. What decoded holds after a failure is not
// checked.
TEST(FilePathsTest, UriEscapes)
{
    std::string decoded;
    EXPECT_TRUE(DecodeUriEscapes("models%20with%2bplus+a.png", &decoded));
    EXPECT_EQ(decoded, "models with+plus+a.png");
    EXPECT_FALSE(DecodeUriEscapes("broken%2", &decoded));
    EXPECT_FALSE(DecodeUriEscapes("broken%zz.png", &decoded));
}
