// The texture reader on bitmaps built in memory: RGB565 packing, the 24-bit rows, row padding,
// top-down pictures, scaling of other sizes to 256 x 256 and the files it refuses.
#include "scene/bitmap_reader.h"

#include "scene/scene.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

namespace {

// Field order matches the byte order of each pixel in a 24-bit bitmap row: blue, then green, then
// red.
struct Bgr {
    uint8_t b, g, r;
};

// Writes value little-endian into bytes[at] to bytes[at + 3]; the caller must have sized bytes to
// hold all four, since operator[] does no bounds check.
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
    // A negative height marks a top-down picture, so the number of stored rows is its magnitude.
    int32_t rows = height < 0 ? -height : height;
    // Rounds each row of 3 * width bytes up to a multiple of 4: width 3 gives 9 + 3 = 12, width 4
    // gives 15 & ~3 = 12, width 256 gives 768 with no padding.
    size_t stride = (3 * static_cast<size_t>(width) + 3) & ~size_t{3};
    // 54 is the 14-byte file header plus the 40-byte info header; the whole buffer starts as 0xEE
    // and only the header is then zeroed, so padding keeps 0xEE.
    std::vector<uint8_t> bytes(54 + stride * static_cast<size_t>(rows), 0xEE);
    std::fill(bytes.begin(), bytes.begin() + 54, 0);
    bytes[0] = 'B';
    bytes[1] = 'M';
    // Header fields at offsets 2 (file size), 10 (pixel offset), 14 (info header size), 18 and 22
    // (width and height) and 26 (planes); the compression field at 30 stays 0.
    PutLittle32(bytes, 2, static_cast<uint32_t>(bytes.size()));
    PutLittle32(bytes, 10, 54);
    PutLittle32(bytes, 14, 40);
    PutLittle32(bytes, 18, static_cast<uint32_t>(width));
    PutLittle32(bytes, 22, static_cast<uint32_t>(height));
    bytes[26] = 1;
    bytes[28] = 24;
    // Rows are written in file order, so pixel gets the stored row index: the bottom row for a
    // positive height, the top row for a negative one.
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

Bgr Gradient(int row, int column)
{
    // Every texel of a 256 x 256 picture differs, so a row or column read from the wrong place
    // changes the result.
    return Bgr{static_cast<uint8_t>(column), static_cast<uint8_t>(row), static_cast<uint8_t>(row ^ column)};
}

uint16_t Texel(const BitmapImage& image, int row, int column)
{
    // Row-major with TEXTURE_SIZE texels per row.
    return image.texels[static_cast<size_t>(row) * TEXTURE_SIZE + static_cast<size_t>(column)];
}

TEST(BitmapReaderTest, PacksChannelsByDroppingLowBits)
{
    // Each case packs red into bits 15 to 11, green into 10 to 5 and blue into 4 to 0, keeping the
    // top bits: 200 gives 25 << 11 | 50 << 5 | 25 = 0xCE59, and {7, 3, 7} loses every bit.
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
    // The RGB565 form fills texels alone and leaves rows24 empty.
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
    // At width 256 the stride is exactly 768, so the 24-bit rows equal the file's bytes after the
    // header.
    ASSERT_EQ(image.rows24, std::vector<uint8_t>(file.begin() + 54, file.end()));

    // Reuses image; the second parse replaces its contents with the packed form.
    ASSERT_TRUE(ParseBitmap(file.data(), file.size(), BITMAP_FORM_RGB565, &image));
    // Row 3, column 200 holds red 3 ^ 200 = 203, green 3 and blue 200, which packs to 0xC819.
    EXPECT_EQ(Texel(image, 3, 200), ((3 ^ 200) >> 3) << 11 | (3 >> 2) << 5 | 200 >> 3);
}

TEST(BitmapReaderTest, OtherSizesAreScaledByNearestNeighbour)
{
    // Width 3 stores rows of 12 bytes (9 of pixels, 3 of padding); no padding byte is ever read.
    std::vector<uint8_t> file = MakeBitmap(3, -2, [](int row, int column) {
        return Bgr{static_cast<uint8_t>(8 * column), static_cast<uint8_t>(4 * row), 0};
    });
    // Two rows of 12 bytes after the 54-byte header: 78 bytes.
    ASSERT_EQ(file.size(), 54u + 2 * 12);
    BitmapImage image{};
    ASSERT_TRUE(ParseBitmap(file.data(), file.size(), BITMAP_FORM_BGR24, &image));
    EXPECT_EQ(image.fileWidth, 3);
    EXPECT_EQ(image.fileHeight, 2); // a negative height: rows in file order, the top one first
    // 256 rows of 768 bytes each, with no padding in the output.
    ASSERT_EQ(image.rows24.size(), 256u * 768u);
    for (int row : {0, 127, 128, 255}) {
        for (int column : {0, 85, 86, 171, 255}) {
            const uint8_t* texel = &image.rows24[static_cast<size_t>(row) * 768 + 3 * static_cast<size_t>(column)];
            // The source column is column * 3 / 256: 85 maps to 0, 86 to 1, 171 and 255 to 2, so
            // blue is 8 times that.
            EXPECT_EQ(texel[0], 8 * (column * 3 / 256)) << row << "," << column;
            // The source row is row * 2 / 256: 127 maps to 0 and 128 to 1.
            EXPECT_EQ(texel[1], 4 * (row * 2 / 256)) << row << "," << column;
        }
    }
    ASSERT_TRUE(ParseBitmap(file.data(), file.size(), BITMAP_FORM_RGB565, &image));
    // Texel 255, 255 comes from source row 1, column 2: green 4 and blue 16 pack to 0x0022.
    EXPECT_EQ(Texel(image, 255, 255), (4 >> 2) << 5 | 16 >> 3);
    // Without its padding the same picture is shorter than its header promises.
    EXPECT_FALSE(ParseBitmap(file.data(), 54 + 2 * 9, BITMAP_FORM_RGB565, &image));
}

TEST(BitmapReaderTest, PixelsAlwaysStartAtOffset54)
{
    std::vector<uint8_t> file = MakeBitmap(256, 256, Gradient);
    // Pixel offset and header size are changed, yet the first pixel byte is still read from
    // file[54].
    PutLittle32(file, 10, 1078); // as a palette would push it
    PutLittle32(file, 14, 124);
    BitmapImage image{};
    ASSERT_TRUE(ParseBitmap(file.data(), file.size(), BITMAP_FORM_BGR24, &image));
    EXPECT_EQ(image.rows24[0], file[54]);
}

TEST(BitmapReaderTest, RefusesWhatItCannotRead)
{
    // Width 4 gives a 12-byte stride, so the good file is 54 + 48 bytes.
    const std::vector<uint8_t> good = MakeBitmap(4, 4, Gradient);
    const struct {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> spoil;
        int form;
    } cases[] = {
        {"signature", [](std::vector<uint8_t>& f) { f[1] = 'A'; }, BITMAP_FORM_RGB565},
        {"8 bits", [](std::vector<uint8_t>& f) { f[28] = 8; }, BITMAP_FORM_RGB565},
        {"32 bits", [](std::vector<uint8_t>& f) { f[28] = 32; }, BITMAP_FORM_BGR24},
        {"compressed", [](std::vector<uint8_t>& f) { f[30] = 1; }, BITMAP_FORM_RGB565},
        {"zero width", [](std::vector<uint8_t>& f) { PutLittle32(f, 18, 0); }, BITMAP_FORM_RGB565},
        {"negative width", [](std::vector<uint8_t>& f) { PutLittle32(f, 18, 0xFFFFFFFC); }, BITMAP_FORM_RGB565},
        {"zero height", [](std::vector<uint8_t>& f) { PutLittle32(f, 22, 0); }, BITMAP_FORM_RGB565},
        {"overflowing size", [](std::vector<uint8_t>& f) { PutLittle32(f, 18, 0x7FFFFFFF); PutLittle32(f, 22, 0x80000000); }, BITMAP_FORM_BGR24},
        {"one byte short", [](std::vector<uint8_t>& f) { f.pop_back(); }, BITMAP_FORM_RGB565},
        {"header only", [](std::vector<uint8_t>& f) { f.resize(54); }, BITMAP_FORM_RGB565},
        {"half a header", [](std::vector<uint8_t>& f) { f.resize(30); }, BITMAP_FORM_RGB565},
        {"form 15", [](std::vector<uint8_t>&) {}, 15},
    };
    for (const auto& testCase : cases) {
        std::vector<uint8_t> file = good;
        testCase.spoil(file);
        // Prefilled output lets the checks below show that a refused parse leaves every field
        // untouched.
        BitmapImage image{7, 9, {1, 2}, {3}};
        EXPECT_FALSE(ParseBitmap(file.data(), file.size(), testCase.form, &image)) << testCase.what;
        EXPECT_EQ(image.fileWidth, 7) << testCase.what;
        EXPECT_EQ(image.texels.size(), 2u) << testCase.what;
        EXPECT_EQ(image.rows24.size(), 1u) << testCase.what;
    }
}

TEST(BitmapReaderTest, ReadsTheSampleTextureFile)
{
    BitmapImage image{};
    // KORVEX_MODELS_DIR comes from the build; check.bmp is a 256 x 256 checkerboard with 32-pixel
    // squares.
    ASSERT_TRUE(ReadBitmapFile(KORVEX_MODELS_DIR "/check.bmp", BITMAP_FORM_RGB565, &image));
    EXPECT_EQ(Texel(image, 0, 0), 0xFFDF);  // bottom-left: light grey
    EXPECT_EQ(Texel(image, 0, 32), 0xC945); // the next 32-pixel square: red
    EXPECT_EQ(Texel(image, 32, 0), 0xC945);
    ASSERT_TRUE(ReadBitmapFile(KORVEX_MODELS_DIR "/check.bmp", BITMAP_FORM_BGR24, &image));
    EXPECT_EQ(image.rows24.size(), 256u * 768u);
    // A missing file, a file that is not a bitmap and an unknown form are each refused.
    EXPECT_FALSE(ReadBitmapFile(KORVEX_MODELS_DIR "/no such texture.bmp", BITMAP_FORM_RGB565, &image));
    EXPECT_FALSE(ReadBitmapFile(KORVEX_MODELS_DIR "/MANIFEST.md", BITMAP_FORM_RGB565, &image));
    EXPECT_FALSE(ReadBitmapFile(KORVEX_MODELS_DIR "/check.bmp", 32, &image));
}

TEST(BitmapReaderTest, RefusesAFileShorterThanItsHeaderPromises)
{
    std::vector<uint8_t> file = MakeBitmap(256, 256, Gradient);
    // Removing one byte leaves the pixel data shorter than the header promises.
    file.resize(file.size() - 1);
    std::string path = ::testing::TempDir() + "korvex_short.bmp";
    std::FILE* out = std::fopen(path.c_str(), "wb");
    // If the file cannot be created, the test stops here and nothing is left to remove.
    ASSERT_NE(out, nullptr);
    std::fwrite(file.data(), 1, file.size(), out);
    std::fclose(out);
    BitmapImage image{};
    EXPECT_FALSE(ReadBitmapFile(path.c_str(), BITMAP_FORM_RGB565, &image));
    std::remove(path.c_str());
}

} // namespace
