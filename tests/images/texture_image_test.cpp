// Model texture decoding and resampling: pictures built here in memory (stb_image_write for PNG,
// TGA and BMP; its JPEG writer is not clean under UBSan, so JPEG comes from a fixture), decoded by
// DecodeTextureImage into both texture forms, texel for texel.
#include "images/texture_image.h"

#include "scene/scene.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

struct Rgb {
    uint8_t r, g, b;
};

// A picture, rows top first, as stb_image_write takes it.
struct Picture {
    int width;
    int height;
    std::vector<uint8_t> rgb;
};

Picture MakePicture(int width, int height, const std::function<Rgb(int x, int y)>& color)
{
    Picture picture{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 3)};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Rgb c = color(x, y);
            uint8_t* at = &picture.rgb[(static_cast<size_t>(y) * width + x) * 3];
            at[0] = c.r;
            at[1] = c.g;
            at[2] = c.b;
        }
    }
    return picture;
}

void AppendBytes(void* context, void* data, int size)
{
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    const auto* bytes = static_cast<const uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

enum class Format { PNG, TGA, BMP };

// tests/fixtures/korvex_flat.jpg: 16 x 16 of (40, 120, 220), baseline, made by ImageMagick.
std::vector<uint8_t> FlatJpeg()
{
    std::ifstream file(KORVEX_SOURCE_DIR "/tests/fixtures/korvex_flat.jpg", std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::vector<uint8_t> Encode(const Picture& picture, Format format)
{
    std::vector<uint8_t> bytes;
    switch (format) {
    case Format::PNG:
        stbi_write_png_to_func(AppendBytes, &bytes, picture.width, picture.height, 3, picture.rgb.data(), 0);
        break;
    case Format::TGA:
        stbi_write_tga_to_func(AppendBytes, &bytes, picture.width, picture.height, 3, picture.rgb.data());
        break;
    case Format::BMP:
        stbi_write_bmp_to_func(AppendBytes, &bytes, picture.width, picture.height, 3, picture.rgb.data());
        break;
    }
    return bytes;
}

// Texel (column, row) of a form-24 texture, rows bottom first, as RGB.
Rgb TexelRgb(const BitmapImage& image, int column, int row)
{
    const uint8_t* bgr = &image.rows24[(static_cast<size_t>(row) * TEXTURE_SIZE + column) * 3];
    return Rgb{bgr[2], bgr[1], bgr[0]};
}

uint16_t Texel565(const BitmapImage& image, int column, int row)
{
    return image.texels[static_cast<size_t>(row) * TEXTURE_SIZE + column];
}

bool operator==(Rgb a, Rgb b)
{
    return a.r == b.r && a.g == b.g && a.b == b.b;
}

std::ostream& operator<<(std::ostream& out, Rgb c)
{
    return out << "(" << int{c.r} << ", " << int{c.g} << ", " << int{c.b} << ")";
}

// Top-left red, top-right green, bottom-left blue, bottom-right white.
Rgb Quadrant(int x, int y)
{
    static const Rgb colors[2][2] = {{{200, 0, 0}, {0, 200, 0}}, {{0, 0, 200}, {255, 255, 255}}};
    return colors[y][x];
}

} // namespace

// A 2 x 2 picture in each lossless format is enlarged by nearest neighbour: each texel fills a
// 128 x 128 quarter, the picture's bottom row first as in a bitmap file, in both forms.
TEST(TextureImage, LosslessFormatsEnlargeByNearestNeighbourBottomRowFirst)
{
    const Picture picture = MakePicture(2, 2, Quadrant);
    for (Format format : {Format::PNG, Format::TGA, Format::BMP}) {
        SCOPED_TRACE(static_cast<int>(format));
        const std::vector<uint8_t> bytes = Encode(picture, format);
        BitmapImage rows{};
        BitmapImage texels{};
        ASSERT_TRUE(DecodeTextureImage(bytes.data(), bytes.size(), BITMAP_FORM_BGR24, &rows));
        ASSERT_TRUE(DecodeTextureImage(bytes.data(), bytes.size(), BITMAP_FORM_RGB565, &texels));
        EXPECT_EQ(rows.fileWidth, 2);
        EXPECT_EQ(rows.fileHeight, 2);
        ASSERT_EQ(rows.rows24.size(), static_cast<size_t>(TEXTURE_SIZE) * TEXTURE_SIZE * 3);
        ASSERT_EQ(texels.texels.size(), static_cast<size_t>(TEXTURE_SIZE) * TEXTURE_SIZE);
        EXPECT_TRUE(rows.texels.empty());
        EXPECT_TRUE(texels.rows24.empty());
        // Row 0 is the picture's bottom: blue then white; rows 128 to 255 its top: red then green.
        for (int row : {0, 127}) {
            EXPECT_EQ(TexelRgb(rows, 0, row), (Rgb{0, 0, 200}));
            EXPECT_EQ(TexelRgb(rows, 127, row), (Rgb{0, 0, 200}));
            EXPECT_EQ(TexelRgb(rows, 128, row), (Rgb{255, 255, 255}));
            EXPECT_EQ(TexelRgb(rows, 255, row), (Rgb{255, 255, 255}));
        }
        for (int row : {128, 255}) {
            EXPECT_EQ(TexelRgb(rows, 0, row), (Rgb{200, 0, 0}));
            EXPECT_EQ(TexelRgb(rows, 255, row), (Rgb{0, 200, 0}));
        }
        // RGB565 keeps the top 5, 6, 5 bits: 200 = 0b11001000 gives 25 (red, blue) and 50 (green).
        EXPECT_EQ(Texel565(texels, 0, 0), 25);
        EXPECT_EQ(Texel565(texels, 255, 0), 0xFFFF);
        EXPECT_EQ(Texel565(texels, 0, 255), 25 << 11);
        EXPECT_EQ(Texel565(texels, 255, 255), 50 << 5);
    }
}

// JPEG is lossy: a flat colour comes back within a step or two, which shows the decoder is in.
TEST(TextureImage, JpegDecodes)
{
    const std::vector<uint8_t> bytes = FlatJpeg();
    ASSERT_GT(bytes.size(), 2u);
    BitmapImage image{};
    ASSERT_TRUE(DecodeTextureImage(bytes.data(), bytes.size(), BITMAP_FORM_BGR24, &image));
    const Rgb texel = TexelRgb(image, 100, 200);
    EXPECT_NEAR(texel.r, 40, 3);
    EXPECT_NEAR(texel.g, 120, 3);
    EXPECT_NEAR(texel.b, 220, 3);
}

// Shrinking averages the whole box of source texels a texture texel covers: a 1024 x 1024 texel
// checkerboard of black and white gives 4 x 4 boxes of half white, 127.5 rounded up; nearest
// neighbour would give pure black or white.
TEST(TextureImage, ShrinkingAveragesEachBox)
{
    const Picture board = MakePicture(1024, 1024, [](int x, int y) {
        const uint8_t v = (x + y) % 2 == 0 ? 255 : 0;
        return Rgb{v, v, v};
    });
    const std::vector<uint8_t> bytes = Encode(board, Format::PNG);
    BitmapImage image{};
    ASSERT_TRUE(DecodeTextureImage(bytes.data(), bytes.size(), BITMAP_FORM_BGR24, &image));
    for (int at : {0, 77, 255}) {
        EXPECT_EQ(TexelRgb(image, at, 255 - at), (Rgb{128, 128, 128})) << at;
    }
}

// A 300 x 1 ramp: columns cover one or two source texels (texel i covers i * 300 / 256 up to
// (i + 1) * 300 / 256), averaged with halves rounded up; the single row fills every texture row.
TEST(TextureImage, UnevenShrinkCoversSpansAndRoundsHalvesUp)
{
    const Picture ramp = MakePicture(300, 1, [](int x, int) {
        return Rgb{static_cast<uint8_t>(x < 256 ? x : 255), static_cast<uint8_t>(x % 2 == 0 ? 0 : 255), 9};
    });
    const std::vector<uint8_t> bytes = Encode(ramp, Format::TGA);
    BitmapImage image{};
    ASSERT_TRUE(DecodeTextureImage(bytes.data(), bytes.size(), BITMAP_FORM_BGR24, &image));
    const struct {
        int column;
        Rgb expected;
    } cases[] = {
        {0, {0, 0, 9}},       // source 0 alone
        {1, {1, 255, 9}},     // source 1 alone
        {5, {6, 128, 9}},     // sources 5 and 6: 5.5 -> 6, 127.5 -> 128
        {255, {255, 128, 9}}, // sources 298 and 299
    };
    for (const auto& entry : cases) {
        for (int row : {0, 255}) {
            EXPECT_EQ(TexelRgb(image, entry.column, row), entry.expected) << entry.column << ", " << row;
        }
    }
}

// Enlarging 3 texels to 256: texel i takes source i * 3 / 256, so the borders fall at 86 and 171.
TEST(TextureImage, EnlargingTakesNearestTexel)
{
    const Picture three = MakePicture(3, 1, [](int x, int) { return Rgb{static_cast<uint8_t>(10 * (x + 1)), 0, 0}; });
    const std::vector<uint8_t> bytes = Encode(three, Format::BMP);
    BitmapImage image{};
    ASSERT_TRUE(DecodeTextureImage(bytes.data(), bytes.size(), BITMAP_FORM_BGR24, &image));
    EXPECT_EQ(TexelRgb(image, 85, 7).r, 10);
    EXPECT_EQ(TexelRgb(image, 86, 7).r, 20);
    EXPECT_EQ(TexelRgb(image, 170, 7).r, 20);
    EXPECT_EQ(TexelRgb(image, 171, 7).r, 30);
}

// Grey and grey-with-alpha pictures become grey RGB; the alpha is dropped.
TEST(TextureImage, GreyAndAlphaBecomeRgb)
{
    const uint8_t greyAlpha[] = {90, 0, 90, 255};
    std::vector<uint8_t> bytes;
    stbi_write_png_to_func(AppendBytes, &bytes, 2, 1, 2, greyAlpha, 0);
    BitmapImage image{};
    ASSERT_TRUE(DecodeTextureImage(bytes.data(), bytes.size(), BITMAP_FORM_BGR24, &image));
    EXPECT_EQ(TexelRgb(image, 0, 0), (Rgb{90, 90, 90}));
    EXPECT_EQ(TexelRgb(image, 255, 0), (Rgb{90, 90, 90}));
}

// An uncompressed TGA (18-byte header, an image ID, pixels) must hold every pixel: stb_image would
// leave the rows a short file cannot give as uninitialised memory. The 18-byte header alone, a
// file a byte short, and one whose image ID pushes the pixels past the end are refused; the whole
// file decodes.
TEST(TextureImage, RefusesUncompressedTgaShorterThanItsPixels)
{
    auto tga = [](uint8_t idLength, size_t pixelBytes) {
        std::vector<uint8_t> bytes = {idLength, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 4, 0, 24, 0};
        bytes.insert(bytes.end(), idLength, 'i');
        for (size_t i = 0; i < pixelBytes; ++i) {
            bytes.push_back(static_cast<uint8_t>(i % 3 == 2 ? 200 : 10)); // BGR: red 200
        }
        return bytes;
    };
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        bool decoded;
    } cases[] = {
        {"header only", tga(0, 0), false},
        {"a byte short", tga(0, 47), false},
        {"image ID, a byte short", tga(5, 47), false},
        {"whole", tga(0, 48), true},
        {"image ID, whole", tga(5, 48), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        BitmapImage image{};
        std::string problem;
        EXPECT_EQ(DecodeTextureImage(c.bytes.data(), c.bytes.size(), BITMAP_FORM_BGR24, &image, &problem), c.decoded);
        if (c.decoded) {
            EXPECT_EQ(TexelRgb(image, 100, 100), (Rgb{200, 10, 10}));
        } else {
            EXPECT_EQ(problem, "is shorter than its pixel data");
            EXPECT_TRUE(image.rows24.empty());
        }
    }
}

// What is not a picture, a cut-off picture and an unknown form are refused with a reason and the
// image left as it was.
TEST(TextureImage, RefusesWhatItCannotRead)
{
    const std::vector<uint8_t> png = Encode(MakePicture(8, 8, [](int, int) { return Rgb{1, 2, 3}; }), Format::PNG);
    const std::vector<uint8_t> cut(png.begin(), png.begin() + static_cast<long>(png.size() / 2));
    const std::vector<uint8_t> text = {'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c'};
    BitmapImage image{};
    image.fileWidth = 7;
    std::string problem;
    EXPECT_FALSE(DecodeTextureImage(cut.data(), cut.size(), BITMAP_FORM_BGR24, &image, &problem));
    EXPECT_EQ(problem, "is not a PNG, JPEG, BMP or TGA picture");
    problem.clear();
    EXPECT_FALSE(DecodeTextureImage(text.data(), text.size(), BITMAP_FORM_RGB565, &image, &problem));
    EXPECT_FALSE(problem.empty());
    EXPECT_FALSE(DecodeTextureImage(nullptr, 0, BITMAP_FORM_RGB565, &image));
    problem.clear();
    EXPECT_FALSE(DecodeTextureImage(png.data(), png.size(), 32, &image, &problem));
    EXPECT_FALSE(problem.empty());
    EXPECT_EQ(image.fileWidth, 7);
    EXPECT_TRUE(image.rows24.empty());
    EXPECT_TRUE(image.texels.empty());
}

// A header claiming 10000 x 10000 pixels (300 MB as RGB) is refused before anything that size is
// allocated; a wide picture (16384 x 4, 64 source columns per texel) is averaged along its width.
TEST(TextureImage, RefusesPicturesLargerThanTheLimit)
{
    std::vector<uint8_t> header = Encode(MakePicture(1, 1, [](int, int) { return Rgb{0, 0, 0}; }), Format::PNG);
    const uint8_t side[4] = {0x00, 0x00, 0x27, 0x10}; // 10000, big-endian: IHDR's width and height
    std::copy(side, side + 4, header.begin() + 16);
    std::copy(side, side + 4, header.begin() + 20);
    BitmapImage image{};
    std::string problem;
    EXPECT_FALSE(DecodeTextureImage(header.data(), header.size(), BITMAP_FORM_BGR24, &image, &problem));
    EXPECT_EQ(problem, "is larger than 4096 x 4096 pixels");

    const std::vector<uint8_t> wide = Encode(MakePicture(16384, 4, [](int x, int) {
        return Rgb{static_cast<uint8_t>(x / 64), static_cast<uint8_t>(x % 2 == 0 ? 0 : 101), 0};
    }), Format::TGA);
    ASSERT_TRUE(DecodeTextureImage(wide.data(), wide.size(), BITMAP_FORM_BGR24, &image, &problem)) << problem;
    EXPECT_EQ(TexelRgb(image, 200, 0), (Rgb{200, 51, 0})); // columns 12800 .. 12863: green 50.5 -> 51
}

// A picture claims no more pixels than its file could hold (2048 per byte beyond 2048 x 2048):
// the 16 x 16 JPEG fixture with its frame header saying 4096 x 4096 (a 48 MB picture from 290
// bytes) is refused before decoding, while a flat 4096 x 2048 PNG, as compressed as real pictures
// get, still decodes.
TEST(TextureImage, RefusesMorePixelsThanTheFileCouldHold)
{
    std::vector<uint8_t> jpeg = FlatJpeg();
    size_t frame = 0;
    for (size_t i = 0; i + 9 < jpeg.size() && frame == 0; ++i) {
        if (jpeg[i] == 0xff && jpeg[i + 1] == 0xc0) {
            frame = i;
        }
    }
    ASSERT_NE(frame, 0u) << "no baseline frame header in the fixture";
    const uint8_t sides[4] = {0x10, 0x00, 0x10, 0x00}; // height and width 4096, big-endian
    std::copy(sides, sides + 4, jpeg.begin() + static_cast<std::ptrdiff_t>(frame + 5));
    BitmapImage image{};
    std::string problem;
    EXPECT_FALSE(DecodeTextureImage(jpeg.data(), jpeg.size(), BITMAP_FORM_RGB565, &image, &problem));
    EXPECT_EQ(problem, "claims more pixels than its file could hold");

    const std::vector<uint8_t> flat = Encode(MakePicture(4096, 2048, [](int, int) { return Rgb{9, 99, 199}; }), Format::PNG);
    ASSERT_TRUE(DecodeTextureImage(flat.data(), flat.size(), BITMAP_FORM_BGR24, &image, &problem))
        << problem << " (" << flat.size() << " bytes)";
    EXPECT_EQ(TexelRgb(image, 255, 255), (Rgb{9, 99, 199}));
}

// A JPEG Huffman table counting 16 x 255 codes would make stb_image write past its 257-entry
// arrays; it is refused before stb_image sees it: in a table of its own, in a second table of one
// segment, after a scan's data and with a segment length too short for the table. A valid JPEG
// (two tables of its own) still decodes.
TEST(TextureImage, RefusesJpegHuffmanTablesOfTooManyCodes)
{
    const std::vector<uint8_t> jpeg = FlatJpeg();
    ASSERT_GT(jpeg.size(), 2u);
    std::vector<uint8_t> table = {0x00};
    table.insert(table.end(), 16, 0xFF);
    auto segment = [](uint16_t length, const std::vector<uint8_t>& body) {
        std::vector<uint8_t> bytes = {0xFF, 0xC4, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)};
        for (uint8_t byte : body) { // not insert: GCC 12 misreads the inlined copy as reading nothing
            bytes.push_back(byte);
        }
        return bytes;
    };
    std::vector<uint8_t> small = {0x10, 1};
    small.insert(small.end(), 15, 0);
    small.push_back(7); // one code of length 1, symbol 7
    std::vector<uint8_t> twoTables = small;
    twoTables.insert(twoTables.end(), table.begin(), table.end());
    const std::vector<std::vector<uint8_t>> cases = {
        segment(19, table),
        segment(static_cast<uint16_t>(2 + twoTables.size()), twoTables),
        segment(3, table),
    };
    for (size_t index = 0; index < cases.size(); ++index) {
        std::vector<uint8_t> bad = {0xFF, 0xD8};
        if (index == 2) {
            bad.insert(bad.end(), {0xFF, 0xDA, 0x00, 0x02, 0x12, 0xFF, 0x00, 0x34}); // a scan with stuffed data
        }
        bad.insert(bad.end(), cases[index].begin(), cases[index].end());
        bad.insert(bad.end(), jpeg.begin() + 2, jpeg.end());
        BitmapImage image{};
        std::string problem;
        EXPECT_FALSE(DecodeTextureImage(bad.data(), bad.size(), BITMAP_FORM_BGR24, &image, &problem)) << index;
        EXPECT_EQ(problem, "is a JPEG with a damaged Huffman table") << index;
    }
    BitmapImage image{};
    std::vector<uint8_t> good = {0xFF, 0xD8};
    const std::vector<uint8_t> fine = segment(static_cast<uint16_t>(2 + 2 * small.size()), [&] {
        std::vector<uint8_t> both = small;
        both.insert(both.end(), small.begin(), small.end());
        return both;
    }());
    good.insert(good.end(), fine.begin(), fine.end());
    good.insert(good.end(), jpeg.begin() + 2, jpeg.end());
    EXPECT_TRUE(DecodeTextureImage(good.data(), good.size(), BITMAP_FORM_BGR24, &image));
}

TEST(TextureImage, ReadsFilesAndTellsAMissingOneFromABadOne)
{
    BitmapImage image{};
    std::string problem;
    ASSERT_TRUE(ReadTextureImageFile(KORVEX_SOURCE_DIR "/tests/fixtures/korvex_quadrants.png", BITMAP_FORM_BGR24, &image));
    EXPECT_EQ(image.fileWidth, 64);
    EXPECT_EQ(TexelRgb(image, 0, 255), (Rgb{255, 0, 0}));
    EXPECT_FALSE(ReadTextureImageFile(KORVEX_SOURCE_DIR "/tests/fixtures/no_such_picture.png", BITMAP_FORM_BGR24,
                                      &image, &problem));
    EXPECT_EQ(problem, "cannot be opened");
    EXPECT_FALSE(ReadTextureImageFile(KORVEX_SOURCE_DIR "/tests/fixtures/textured_quad.ase", BITMAP_FORM_BGR24, &image,
                                      &problem));
    EXPECT_EQ(problem, "is not a PNG, JPEG, BMP or TGA picture");
}
