// The texture reader on bitmaps built in memory: RGB565 packing, the 24-bit rows, row padding,
// top-down pictures, scaling of other sizes to 256 x 256, the layouts of today's writers (info
// headers of 108 and 124 bytes, pixels where the offset says) and the files it refuses, with why.
#include "images/bitmap_reader.h"

#include "scene/scene.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

namespace {

// Byte order of a 24-bit bitmap pixel: MakeBitmap stores b, g, r in that order, so a Bgr field
// maps directly to its byte in the file.
struct Bgr {
    uint8_t b, g, r;
};

// Writes value least significant byte first into bytes[at] to bytes[at + 3]; the vector must
// already hold those four bytes, since operator[] does not grow it. For example, 54 (0x36) becomes
// 36 00 00 00.
void PutLittle32(std::vector<uint8_t>& bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        bytes[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
    }
}

// A 24-bit bitmap whose stored row i, column j holds pixel(i, j); padding bytes are 0xEE so that
// a read of them shows.
std::vector<uint8_t> MakeBitmap(int32_t width, int32_t height, const std::function<Bgr(int, int)>& pixel)
{
    int32_t rows = height < 0 ? -height : height;
    // Each stored row is rounded up to a multiple of 4 bytes: width 3 gives 9 + 3 = 12, width 5
    // gives 18 & ~3 = 16, and width 256 gives exactly 768 with no padding.
    size_t stride = (3 * static_cast<size_t>(width) + 3) & ~size_t{3};
    // 54 bytes is the 14-byte file header plus the 40-byte info header. The whole buffer starts as
    // 0xEE, and only the header is then zeroed, so any padding byte the reader copies shows up as
    // 0xEE.
    std::vector<uint8_t> bytes(54 + stride * static_cast<size_t>(rows), 0xEE);
    std::fill(bytes.begin(), bytes.begin() + 54, 0);
    bytes[0] = 'B';
    bytes[1] = 'M';
    // The header fields sit at their fixed offsets: file size at 2, pixel offset at 10, info
    // header size at 14, width at 18, height at 22, planes at 26, and bits per pixel at 28.
    // Compression at 30 stays 0, which means uncompressed.
    PutLittle32(bytes, 2, static_cast<uint32_t>(bytes.size()));
    PutLittle32(bytes, 10, 54);
    PutLittle32(bytes, 14, 40);
    PutLittle32(bytes, 18, static_cast<uint32_t>(width));
    // A negative height keeps its two's complement bits through the cast, so -2 is stored as
    // 0xFFFFFFFE and marks a top-down file.
    PutLittle32(bytes, 22, static_cast<uint32_t>(height));
    bytes[26] = 1;
    bytes[28] = 24;
    // Rows are written in stored order whatever the sign of height; which stored row is the top is
    // left for the reader to decide from that sign.
    for (int32_t i = 0; i < rows; ++i) {
        for (int32_t j = 0; j < width; ++j) {
            Bgr value = pixel(i, j);
            uint8_t* at = &bytes[54 + static_cast<size_t>(i) * stride + 3 * static_cast<size_t>(j)];
            at[0] = value.b;
            at[1] = value.g;
            at[2] = value.r;
        }
    }
    return bytes;
}

// Every pixel is distinct on a 256 x 256 picture: blue is the column, green is the row, and red is
// row ^ column.
Bgr Gradient(int row, int column)
{
    return Bgr{static_cast<uint8_t>(column), static_cast<uint8_t>(row), static_cast<uint8_t>(row ^ column)};
}

// Texels are row-major, TEXTURE_SIZE per row. Row 0 comes from the bottom of the picture, so for a
// bottom-up file it matches stored row 0.
uint16_t Texel(const BitmapImage& image, int row, int column)
{
    return image.texels[static_cast<size_t>(row) * TEXTURE_SIZE + static_cast<size_t>(column)];
}

// Each expected value is (r >> 3) << 11 | (g >> 2) << 5 | b >> 3. For 200 grey this is 25 << 11 |
// 50 << 5 | 25 = 0xCE59. (7, 3, 7) falls wholly in the dropped bits and gives 0.
TEST(BitmapReaderTest, PacksChannelsByDroppingLowBits)
{
    const struct {
        Bgr pixel;
        uint16_t packed;
    } cases[] = {
        {{0, 0, 255}, 0xF800},       {{0, 255, 0}, 0x07E0}, {{255, 0, 0}, 0x001F},
        {{255, 255, 255}, 0xFFFF},   {{200, 200, 200}, 0xCE59}, {{7, 3, 7}, 0x0000},
    };
    std::vector<uint8_t> file = MakeBitmap(256, 256, [&](int row, int column) {
        return row == 0 && column < 6 ? cases[column].pixel : Bgr{0, 0, 0};
    });
    BitmapImage image{};
    ASSERT_TRUE(ParseBitmap(file.data(), file.size(), BITMAP_FORM_RGB565, &image));
    ASSERT_EQ(image.texels.size(), 65536u);
    // The RGB565 form fills only texels; rows24 is left empty.
    EXPECT_TRUE(image.rows24.empty());
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(Texel(image, 0, i), cases[i].packed) << i;
    }
}

TEST(BitmapReaderTest, PictureOf256By256PassesBitForBit)
{
    std::vector<uint8_t> file = MakeBitmap(256, 256, Gradient);
    BitmapImage image{};
    ASSERT_TRUE(ParseBitmap(file.data(), file.size(), BITMAP_FORM_BGR24, &image));
    EXPECT_EQ(image.fileWidth, 256);
    EXPECT_EQ(image.fileHeight, 256);
    EXPECT_TRUE(image.texels.empty());
    // With a 256-pixel width the stride is 768 and there is no padding, so form 24 returns the
    // stored rows byte for byte.
    ASSERT_EQ(image.rows24, std::vector<uint8_t>(file.begin() + 54, file.end()));

    // Parsing again into the same image replaces what the first call put there. At row 3, column
    // 200, red is 3 ^ 200 = 203, which packs to 25 << 11 | 0 << 5 | 25.
    ASSERT_TRUE(ParseBitmap(file.data(), file.size(), BITMAP_FORM_RGB565, &image));
    EXPECT_EQ(Texel(image, 3, 200), ((3 ^ 200) >> 3) << 11 | (3 >> 2) << 5 | 200 >> 3);
}

TEST(BitmapReaderTest, OtherSizesAreScaledByNearestNeighbour)
{
    // Width 3 stores rows of 12 bytes (9 of pixels, 3 of padding); no padding byte is ever read.
    std::vector<uint8_t> file = MakeBitmap(3, -2, [](int row, int column) {
        return Bgr{static_cast<uint8_t>(8 * column), static_cast<uint8_t>(4 * row), 0};
    });
    // 54 header bytes plus 2 rows of 12 bytes, padding included.
    ASSERT_EQ(file.size(), 54u + 2 * 12);
    BitmapImage image{};
    ASSERT_TRUE(ParseBitmap(file.data(), file.size(), BITMAP_FORM_BGR24, &image));
    EXPECT_EQ(image.fileWidth, 3);
    EXPECT_EQ(image.fileHeight, 2); // a negative height: the top row is stored first
    // Texel column c takes source column c * 3 / 256 (0 to 85 → 0, 86 to 170 → 1, 171 to 255 → 2).
    // Texel row r takes r * 2 / 256. Because the file is top-down, texture row 0 comes from stored
    // row 1.
    ASSERT_EQ(image.rows24.size(), 256u * 768u);
    for (int row : {0, 127, 128, 255}) {
        for (int column : {0, 85, 86, 171, 255}) {
            const uint8_t* texel = &image.rows24[static_cast<size_t>(row) * 768 + 3 * static_cast<size_t>(column)];
            EXPECT_EQ(texel[0], 8 * (column * 3 / 256)) << row << "," << column;
            EXPECT_EQ(texel[1], 4 * (1 - row * 2 / 256)) << row << "," << column; // the bottom row first
        }
    }
    ASSERT_TRUE(ParseBitmap(file.data(), file.size(), BITMAP_FORM_RGB565, &image));
    // Row 0 is the bottom picture row, stored row 1: green 4 and blue 16 at column 2, which packs
    // to 32 | 2. Row 255 is stored row 0, where green is 0.
    EXPECT_EQ(Texel(image, 0, 255), (4 >> 2) << 5 | 16 >> 3);
    EXPECT_EQ(Texel(image, 255, 255), 16 >> 3);
    // Without its padding the same picture is shorter than its header promises.
    EXPECT_FALSE(ParseBitmap(file.data(), 54 + 2 * 9, BITMAP_FORM_RGB565, &image));
}

// Yields an empty vector when the file cannot be opened. Callers detect that through the size
// check that follows.
std::vector<uint8_t> ReadBytes(const std::string& path)
{
    std::vector<uint8_t> bytes;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file != nullptr) {
        int c = 0;
        while ((c = std::fgetc(file)) != EOF) {
            bytes.push_back(static_cast<uint8_t>(c));
        }
        std::fclose(file);
    }
    return bytes;
}

// The path is returned even if the file could not be created. A later ReadBitmapFile on it then
// fails that case's assertion.
std::string WriteTemp(const std::string& name, const std::vector<uint8_t>& bytes)
{
    std::string path = ::testing::TempDir() + name;
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (out != nullptr) {
        std::fwrite(bytes.data(), 1, bytes.size(), out);
        std::fclose(out);
    }
    return path;
}

// The same picture as a 54-byte bitmap saved with an info header of infoBytes (the fields past the
// first 40 left zero) and gap bytes between the headers and the pixels, top row first or not.
std::vector<uint8_t> Relaid(const std::vector<uint8_t>& plain, uint32_t infoBytes, size_t gap, bool topDown)
{
    // Takes only the low two bytes of width and height. The source must therefore be bottom-up,
    // with both sides under 65536, as check.bmp and the 5 x 3 picture are.
    const int32_t width = static_cast<int32_t>(plain[18] | plain[19] << 8);
    const int32_t rows = static_cast<int32_t>(plain[22] | plain[23] << 8);
    const size_t stride = (3 * static_cast<size_t>(width) + 3) & ~size_t{3};
    std::vector<uint8_t> file(plain.begin(), plain.begin() + 54);
    // Grows the file to the headers plus gap, filling with 0x5A. The next line zeroes only the
    // info header fields past byte 54, so the gap alone keeps 0x5A. With 124 and a gap of 12, the
    // pixels start at 150.
    file.resize(14 + infoBytes + gap, 0x5A);
    std::fill(file.begin() + 54, file.begin() + 14 + infoBytes, 0);
    // The pixel offset points just past the gap, so a reader that ignored it would read 0x5A bytes
    // or header fields as pixels.
    PutLittle32(file, 10, static_cast<uint32_t>(file.size()));
    PutLittle32(file, 14, infoBytes);
    PutLittle32(file, 22, static_cast<uint32_t>(topDown ? -rows : rows));
    // For a top-down file the stored rows are reversed. Each row is copied with its padding, so a
    // correct reader must give back the picture from the plain file.
    for (int32_t row = 0; row < rows; ++row) {
        int32_t stored = topDown ? rows - 1 - row : row;
        auto begin = plain.begin() + 54 + static_cast<std::ptrdiff_t>(static_cast<size_t>(stored) * stride);
        file.insert(file.end(), begin, begin + static_cast<std::ptrdiff_t>(stride));
    }
    // The total size is known only after the rows are appended.
    PutLittle32(file, 2, static_cast<uint32_t>(file.size()));
    return file;
}

TEST(BitmapReaderTest, FollowsTheFilesOwnLayout)
{
    const std::vector<uint8_t> plain = ReadBytes(KORVEX_MODELS_DIR "/check.bmp");
    // check.bmp is expected to be a plain 256 x 256 24-bit bitmap: 54 header bytes and 768-byte
    // rows.
    ASSERT_EQ(plain.size(), 54u + 256u * 768u);
    const std::vector<uint8_t> scaled = MakeBitmap(5, 3, Gradient); // rows of 15 bytes and 1 of padding
    const struct {
        const char* what;
        const std::vector<uint8_t>* picture;
        uint32_t infoBytes;
        size_t gap;
        bool topDown;
    } cases[] = {
        {"the 54-byte layout", &plain, 40, 0, false},
        {"top row first", &plain, 40, 0, true},
        {"108-byte header", &plain, 108, 0, false},
        {"124-byte header", &plain, 124, 0, false},
        {"124-byte header, top row first", &plain, 124, 0, true},
        {"a gap before the pixels", &plain, 40, 1024, false},
        {"124-byte header and a gap, scaled", &scaled, 124, 12, true},
    };
    // Every layout must decode, in both forms, from memory and from a file, to exactly what the
    // plain source gives.
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.what);
        const std::vector<uint8_t>& picture = *testCase.picture;
        std::vector<uint8_t> file = Relaid(picture, testCase.infoBytes, testCase.gap, testCase.topDown);
        // All cases share one temporary name; each case removes its file before the next one
        // writes it again.
        std::string path = WriteTemp("korvex_relaid.bmp", file);
        for (int form : {BITMAP_FORM_RGB565, BITMAP_FORM_BGR24}) {
            BitmapImage expected{};
            BitmapImage fromMemory{};
            BitmapImage fromFile{};
            ASSERT_TRUE(ParseBitmap(picture.data(), picture.size(), form, &expected));
            ASSERT_TRUE(ParseBitmap(file.data(), file.size(), form, &fromMemory));
            ASSERT_TRUE(ReadBitmapFile(path.c_str(), form, &fromFile));
            EXPECT_EQ(fromMemory.texels, expected.texels);
            EXPECT_EQ(fromMemory.rows24, expected.rows24);
            EXPECT_EQ(fromFile.texels, expected.texels);
            EXPECT_EQ(fromFile.rows24, expected.rows24);
            // A top-down file still reports a positive height, as the plain one does.
            EXPECT_EQ(fromFile.fileHeight, expected.fileHeight);
        }
        std::remove(path.c_str());
    }
    // The 54-byte layout reads as it always has: the rows of the file in one block.
    BitmapImage image{};
    ASSERT_TRUE(ParseBitmap(plain.data(), plain.size(), BITMAP_FORM_BGR24, &image));
    EXPECT_EQ(image.rows24, std::vector<uint8_t>(plain.begin() + 54, plain.end()));
    ASSERT_TRUE(ParseBitmap(plain.data(), plain.size(), BITMAP_FORM_RGB565, &image));
    EXPECT_EQ(Texel(image, 0, 0), 0xFFDF);
    // An offset inside the headers (0, as some writers leave it) means right after them.
    std::vector<uint8_t> noOffset = plain;
    // Offset 0 lies inside the 54 header bytes, so the pixels are read from byte 54.
    PutLittle32(noOffset, 10, 0);
    BitmapImage same{};
    ASSERT_TRUE(ParseBitmap(noOffset.data(), noOffset.size(), BITMAP_FORM_RGB565, &same));
    EXPECT_EQ(same.texels, image.texels);
}

// Headers the file cannot have (an info header size no writer uses, a pixel offset that leaves
// the rows no room) are read as bitmaps always were: pixels from byte 54. From memory and from a
// file, the picture is the plain one.
TEST(BitmapReaderTest, ImpossibleHeadersFallBackToThePlainLayout)
{
    // A 4 x 4 picture has 12-byte rows, so the file is 54 + 48 = 102 bytes. A 124-byte info header
    // would need 138 bytes before any pixel, and offset 55 needs 55 + 48 = 103 bytes, one more
    // than the file has.
    const std::vector<uint8_t> good = MakeBitmap(4, 4, Gradient);
    BitmapImage plain{};
    ASSERT_TRUE(ParseBitmap(good.data(), good.size(), BITMAP_FORM_BGR24, &plain));
    const struct {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> spoil;
    } cases[] = {
        {"12-byte header", [](std::vector<uint8_t>& f) { PutLittle32(f, 14, 12); }},
        {"56-byte header", [](std::vector<uint8_t>& f) { PutLittle32(f, 14, 56); }},
        {"header size 2^32 - 1", [](std::vector<uint8_t>& f) { PutLittle32(f, 14, 0xFFFFFFFF); }},
        {"124-byte header in a 40-byte file", [](std::vector<uint8_t>& f) { PutLittle32(f, 14, 124); }},
        {"offset past the end", [](std::vector<uint8_t>& f) { PutLittle32(f, 10, 0xFFFFFFF0); }},
        {"offset one byte too far", [](std::vector<uint8_t>& f) { PutLittle32(f, 10, 55); }},
    };
    const std::string path = ::testing::TempDir() + "korvex_fallback.bmp";
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.what);
        std::vector<uint8_t> file = good;
        testCase.spoil(file);
        BitmapImage image{};
        std::string reason;
        ASSERT_TRUE(ParseBitmap(file.data(), file.size(), BITMAP_FORM_BGR24, &image, &reason)) << reason;
        EXPECT_EQ(image.rows24, plain.rows24);
        // Unlike WriteTemp, this checks that the whole file was written, so a short write cannot
        // pass as a fallback.
        std::FILE* out = std::fopen(path.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        ASSERT_EQ(std::fwrite(file.data(), 1, file.size(), out), file.size());
        std::fclose(out);
        BitmapImage fromFile{};
        ASSERT_TRUE(ReadBitmapFile(path.c_str(), BITMAP_FORM_BGR24, &fromFile, &reason)) << reason;
        EXPECT_EQ(fromFile.rows24, plain.rows24);
    }
    std::remove(path.c_str());
}

TEST(BitmapReaderTest, RefusesWhatItCannotRead)
{
    const std::vector<uint8_t> good = MakeBitmap(4, 4, Gradient);
    // This reason is shared by every case whose bytes run out before the header's promise is met,
    // including the 30-byte half header.
    const std::string shorter = "is shorter than its header says";
    const struct {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> spoil;
        int form;
        std::string reason;
    } cases[] = {
        {"signature", [](std::vector<uint8_t>& f) { f[1] = 'A'; }, BITMAP_FORM_RGB565, "is not a Windows bitmap"},
        {"8 bits", [](std::vector<uint8_t>& f) { f[28] = 8; }, BITMAP_FORM_RGB565, "is a 8-bit bitmap; a 24-bit one is needed"},
        {"32 bits", [](std::vector<uint8_t>& f) { f[28] = 32; }, BITMAP_FORM_BGR24, "is a 32-bit bitmap; a 24-bit one is needed"},
        {"compressed", [](std::vector<uint8_t>& f) { f[30] = 1; }, BITMAP_FORM_RGB565,
         "is a compressed bitmap; an uncompressed one is needed"},
        {"124-byte header, file too short", [](std::vector<uint8_t>& f) { PutLittle32(f, 14, 124); f.resize(100); },
         BITMAP_FORM_RGB565, shorter},
        {"zero width", [](std::vector<uint8_t>& f) { PutLittle32(f, 18, 0); }, BITMAP_FORM_RGB565, "has no pixels to read (0 x 4)"},
        {"negative width", [](std::vector<uint8_t>& f) { PutLittle32(f, 18, 0xFFFFFFFC); }, BITMAP_FORM_RGB565,
         "has no pixels to read (-4 x 4)"},
        {"zero height", [](std::vector<uint8_t>& f) { PutLittle32(f, 22, 0); }, BITMAP_FORM_RGB565, "has no pixels to read (4 x 0)"},
        {"overflowing size", [](std::vector<uint8_t>& f) { PutLittle32(f, 18, 0x7FFFFFFF); PutLittle32(f, 22, 0x80000000); },
         BITMAP_FORM_BGR24, "has no pixels to read (2147483647 x -2147483648)"},
        {"huge size", [](std::vector<uint8_t>& f) { PutLittle32(f, 18, 0x7FFFFFFF); PutLittle32(f, 22, 0x80000001); },
         BITMAP_FORM_BGR24, shorter},
        {"one byte short", [](std::vector<uint8_t>& f) { f.pop_back(); }, BITMAP_FORM_RGB565, shorter},
        {"offset past the end, short", [](std::vector<uint8_t>& f) { PutLittle32(f, 10, 0xFFFFFFF0); f.pop_back(); },
         BITMAP_FORM_RGB565, shorter},
        {"header only", [](std::vector<uint8_t>& f) { f.resize(54); }, BITMAP_FORM_RGB565, shorter},
        {"half a header", [](std::vector<uint8_t>& f) { f.resize(30); }, BITMAP_FORM_RGB565, shorter},
        {"file header only", [](std::vector<uint8_t>& f) { f.resize(14); }, BITMAP_FORM_RGB565, "is not a Windows bitmap"},
        {"form 15", [](std::vector<uint8_t>&) {}, 15, "was asked for in an unknown form"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.what);
        std::vector<uint8_t> file = good;
        testCase.spoil(file);
        // The sentinel contents (width 7, two texels, one rows24 byte) show that a refused parse
        // leaves the image untouched.
        BitmapImage image{7, 9, {1, 2}, {3}};
        std::string reason;
        EXPECT_FALSE(ParseBitmap(file.data(), file.size(), testCase.form, &image, &reason));
        EXPECT_EQ(reason, testCase.reason);
        EXPECT_EQ(image.fileWidth, 7);
        EXPECT_EQ(image.texels.size(), 2u);
        EXPECT_EQ(image.rows24.size(), 1u);
        // From a file, the reason names it.
        std::string path = WriteTemp("korvex_spoilt.bmp", file);
        EXPECT_FALSE(ReadBitmapFile(path.c_str(), testCase.form, &image, &reason));
        // The reason from a file is the path, a space and then the same reason as from memory.
        EXPECT_EQ(reason, path + " " + testCase.reason);
        EXPECT_EQ(image.texels.size(), 2u);
        std::remove(path.c_str());
    }
}

TEST(BitmapReaderTest, ReadsTheSampleTextureFile)
{
    BitmapImage image{};
    ASSERT_TRUE(ReadBitmapFile(KORVEX_MODELS_DIR "/check.bmp", BITMAP_FORM_RGB565, &image));
    EXPECT_EQ(Texel(image, 0, 0), 0xFFDF);  // bottom-left: light grey
    EXPECT_EQ(Texel(image, 0, 32), 0xC945); // the next 32-pixel square: red
    EXPECT_EQ(Texel(image, 32, 0), 0xC945);
    ASSERT_TRUE(ReadBitmapFile(KORVEX_MODELS_DIR "/check.bmp", BITMAP_FORM_BGR24, &image));
    EXPECT_EQ(image.rows24.size(), 256u * 768u);
    // A reason filled in beforehand is cleared when the file does not exist, and no text is added.
    std::string reason = "left";
    EXPECT_FALSE(ReadBitmapFile(KORVEX_MODELS_DIR "/no such texture.bmp", BITMAP_FORM_RGB565, &image, &reason));
    EXPECT_EQ(reason, ""); // nothing to say beyond that it is not there
    EXPECT_FALSE(ReadBitmapFile(KORVEX_MODELS_DIR "/MANIFEST.md", BITMAP_FORM_RGB565, &image, &reason));
    EXPECT_EQ(reason, KORVEX_MODELS_DIR "/MANIFEST.md is not a Windows bitmap");
    // 32 is not one of the two forms, so even a good file is refused.
    EXPECT_FALSE(ReadBitmapFile(KORVEX_MODELS_DIR "/check.bmp", 32, &image));
}

TEST(BitmapReaderTest, RefusesAFileShorterThanItsHeaderPromises)
{
    std::vector<uint8_t> file = MakeBitmap(256, 256, Gradient);
    // Dropping the last pixel byte leaves the file one byte short of 54 + 256 * 768; this checks
    // the file path, where the earlier cases check memory.
    file.resize(file.size() - 1);
    std::string path = ::testing::TempDir() + "korvex_short.bmp";
    std::FILE* out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::fwrite(file.data(), 1, file.size(), out);
    std::fclose(out);
    BitmapImage image{};
    EXPECT_FALSE(ReadBitmapFile(path.c_str(), BITMAP_FORM_RGB565, &image));
    std::remove(path.c_str());
}

} // namespace
