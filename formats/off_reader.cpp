#include "formats/off_reader.h"

#include "formats/reader_support.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

namespace {

struct Token {
    const char* start;
    size_t length;
};

// The text of one line, comment cut off, read token by token.
struct Line {
    const char* next;
    const char* end;
};

struct Text {
    const char* next;
    const char* end;
};

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\f' || c == '\v' || c == '\0';
}

// The next line holding a token: LF, CR and CR LF all end a line, and the empty line between a
// CR and its LF is passed over with the blank ones. False at the end of the text.
bool NextLine(Text& text, Line& line)
{
    while (text.next < text.end) {
        const char* start = text.next;
        const char* stop = start;
        while (stop < text.end && *stop != '\n' && *stop != '\r') {
            ++stop;
        }
        text.next = stop < text.end ? stop + 1 : stop;
        const char* hash = static_cast<const char*>(std::memchr(start, '#', static_cast<size_t>(stop - start)));
        line = Line{start, hash != nullptr ? hash : stop};
        const char* p = line.next;
        while (p < line.end && IsBlank(*p)) {
            ++p;
        }
        if (p < line.end) {
            return true;
        }
    }
    return false;
}

bool NextToken(Line& line, Token& token)
{
    while (line.next < line.end && IsBlank(*line.next)) {
        ++line.next;
    }
    token.start = line.next;
    while (line.next < line.end && !IsBlank(*line.next)) {
        ++line.next;
    }
    token.length = static_cast<size_t>(line.next - token.start);
    return token.length > 0;
}

bool IsDigits(const Token& token)
{
    for (size_t i = 0; i < token.length; ++i) {
        if (token.start[i] < '0' || token.start[i] > '9') {
            return false;
        }
    }
    return token.length > 0;
}

// A count or index: digits only, at most 18 of them.
bool ParseCount(const Token& token, uint64_t& value)
{
    if (!IsDigits(token) || token.length > 18) {
        return false;
    }
    value = 0;
    for (size_t i = 0; i < token.length; ++i) {
        value = value * 10 + static_cast<uint64_t>(token.start[i] - '0');
    }
    return true;
}

bool ParseNumber(const Token& token, double& value)
{
    return token.length > 0 && token.length <= NUMBER_TEXT_LIMIT && ParseDoubleText(token.start, token.length, value);
}

// What the keyword announces besides positions.
struct OffLayout {
    bool textureCoordinates; // ST
    bool colors;             // C
    bool normals;            // N
    bool fourth;             // 4: a fourth position value
    bool dimension;          // n: the dimension follows the keyword
};

// "[ST][C][N][4][n]OFF", the prefixes in any order, each at most once. False for another word.
bool ParseKeyword(const Token& token, OffLayout& layout)
{
    if (token.length < 3 || std::memcmp(token.start + token.length - 3, "OFF", 3) != 0) {
        return false;
    }
    layout = OffLayout{};
    for (size_t i = 0; i + 3 < token.length;) {
        bool* flag = nullptr;
        size_t width = 1;
        if (token.start[i] == 'S' && i + 4 < token.length && token.start[i + 1] == 'T') {
            flag = &layout.textureCoordinates;
            width = 2;
        } else if (token.start[i] == 'C') {
            flag = &layout.colors;
        } else if (token.start[i] == 'N') {
            flag = &layout.normals;
        } else if (token.start[i] == '4') {
            flag = &layout.fourth;
        } else if (token.start[i] == 'n') {
            flag = &layout.dimension;
        }
        if (flag == nullptr || *flag) {
            return false;
        }
        *flag = true;
        i += width;
    }
    return true;
}

// A colour of 3 or 4 values: 0..255 when every value is written as an integer and one is above 1,
// else 0..1 (so "1 0 0" is red either way).
bool ParseColor(const Token* tokens, size_t count, VertexColor& color)
{
    bool integers = true;
    bool aboveOne = false;
    double values[4] = {0.0, 0.0, 0.0, 1.0};
    for (size_t i = 0; i < count; ++i) {
        if (!ParseNumber(tokens[i], values[i])) {
            return false;
        }
        integers = integers && IsDigits(tokens[i]);
        aboveOne = aboveOne || values[i] > 1.0;
    }
    const bool bytes = integers && aboveOne;
    if (bytes && count < 4) {
        values[3] = 255.0;
    }
    uint8_t channels[4];
    for (int i = 0; i < 4; ++i) {
        channels[i] = bytes ? ChannelFromByte(values[i]) : ChannelFromUnit(values[i]);
    }
    color = VertexColor{channels[0], channels[1], channels[2], channels[3]};
    return true;
}

// The header: keyword, dimension and counts. text is left at the first vertex line.
struct OffCounts {
    uint64_t vertices;
    uint64_t faces;
};

int ReadHeader(Text& text, OffLayout& layout, OffCounts& counts, ModelRead& read)
{
    Line line{};
    Token token{};
    if (!NextLine(text, line) || !NextToken(line, token)) {
        return ReadRefused(read, "no vertices in the file");
    }
    layout = OffLayout{};
    const bool keyword = !IsDigits(token);
    if (keyword && !ParseKeyword(token, layout)) {
        return ReadRefused(read, "not an OFF file");
    }
    // The numbers after the keyword, on its line or the next ones: the dimension (nOFF), the
    // vertex and face counts, then the edge count, which is passed over, to the end of its line.
    Token numbers[4];
    size_t have = 0;
    const size_t need = (layout.dimension ? 1 : 0) + 2;
    if (!keyword) {
        numbers[have++] = token;
    }
    for (;;) {
        while (have < 4 && NextToken(line, token)) {
            if (have == 0 && keyword && token.length == 6 && std::memcmp(token.start, "BINARY", 6) == 0) {
                return ReadRefused(read, "binary OFF; ASCII OFF is read");
            }
            numbers[have++] = token;
        }
        if (have >= need) {
            break;
        }
        if (!NextLine(text, line)) {
            return ReadRefused(read, "OFF header without its vertex and face counts");
        }
    }
    uint64_t dimension = 3;
    if (layout.dimension && !ParseCount(numbers[0], dimension)) {
        return ReadRefused(read, "OFF header without its vertex and face counts");
    }
    if (layout.fourth || dimension != 3) {
        return ReadRefused(read, "OFF positions of other than 3 dimensions");
    }
    const size_t first = layout.dimension ? 1 : 0;
    if (!ParseCount(numbers[first], counts.vertices) || !ParseCount(numbers[first + 1], counts.faces)) {
        return ReadRefused(read, "OFF header without its vertex and face counts");
    }
    return 1;
}

// What the vertices give beside build's per-vertex arrays (normals in model space, texture
// coordinates: each empty unless the keyword announces them).
struct OffVertices {
    bool anyColor = false; // build.vertexColors then holds one per vertex
};

// Every value of a vertex line; the most a line holds: position, normal, RGBA, texture coordinate.
constexpr size_t VERTEX_TOKEN_LIMIT = 12;

int ReadVertices(Text& text, const OffLayout& layout, uint64_t count, MeshBuild& build, OffVertices& vertices,
                 ModelRead& read)
{
    const size_t fixed = 3 + (layout.normals ? 3 : 0) + (layout.textureCoordinates ? 2 : 0);
    const auto total = static_cast<size_t>(count);
    ReserveLarge(build.vertices, total);
    build.vertexNormals.reserve(layout.normals ? total : 0);
    build.vertexTexCoords.reserve(layout.textureCoordinates ? total : 0);
    build.vertexColors.reserve(layout.colors ? total : 0);
    Line line{};
    Token tokens[VERTEX_TOKEN_LIMIT + 1];
    for (size_t v = 0; v < total; ++v) {
        if (!NextLine(text, line)) {
            return ReadRefused(read, "OFF file shorter than its vertex count");
        }
        size_t have = 0;
        while (have <= VERTEX_TOKEN_LIMIT && NextToken(line, tokens[have])) {
            ++have;
        }
        const size_t colorValues = have >= fixed ? have - fixed : 0;
        if (have < fixed || (layout.colors && colorValues != 1 && colorValues != 3 && colorValues != 4)) {
            return ReadRefused(read, "OFF vertex line without the values its keyword announces");
        }
        double values[8] = {};
        const size_t colorAt = 3 + (layout.normals ? 3 : 0);
        for (size_t i = 0; i < fixed; ++i) {
            const size_t at = i < colorAt ? i : i + (layout.colors ? colorValues : 0);
            if (!ParseNumber(tokens[at], values[i])) {
                return ReadRefused(read, "OFF vertex value that is not a number");
            }
        }
        build.vertices.push_back(ModelVertex(FromYUp(static_cast<float>(values[0]), static_cast<float>(values[1]),
                                                     static_cast<float>(values[2]))));
        if (layout.normals) {
            build.vertexNormals.push_back(FromYUp(static_cast<float>(values[3]), static_cast<float>(values[4]),
                                               static_cast<float>(values[5])));
        }
        if (layout.textureCoordinates) {
            build.vertexTexCoords.push_back(TexCoord{static_cast<float>(values[colorAt]), static_cast<float>(values[colorAt + 1])});
        }
        if (layout.colors) {
            VertexColor color = WHITE_VERTEX; // a colour-map index is drawn uncoloured
            if (colorValues != 1 && !ParseColor(tokens + colorAt, colorValues, color)) {
                return ReadRefused(read, "OFF vertex value that is not a number");
            }
            build.vertexColors.push_back(color);
        }
    }
    vertices.anyColor = layout.colors;
    return 1;
}

// The corners' colours once a face has a colour of its own: every corner before it takes its
// vertex's colour (white without any).
void StartCornerColors(const MeshBuild& build, std::vector<VertexColor>& cornerColors)
{
    cornerColors.reserve(3 * build.triangles.capacity());
    for (const FaceCorners& triangle : build.triangles) {
        for (int32_t vertex : triangle.vertex) {
            cornerColors.push_back(build.vertexColors.empty() ? WHITE_VERTEX : build.vertexColors[static_cast<size_t>(vertex)]);
        }
    }
}

// One face line: its corners, then nothing, a colour-map index, or RGB(A).
int ReadFaces(Text& text, uint64_t count, size_t fileBytes, const OffVertices& vertices, MeshBuild& build,
              std::vector<VertexColor>& cornerColors, ModelRead& read)
{
    const MeshCap cap = MeshCapFor(fileBytes);
    const size_t vertexTotal = build.vertices.size();
    std::vector<int32_t> corners;
    Line line{};
    Token token{};
    bool faceColors = false; // cornerColors kept from the first face with a colour on
    for (uint64_t f = 0; f < count; ++f) {
        uint64_t cornerCount = 0;
        if (!NextLine(text, line)) {
            return ReadRefused(read, "OFF file shorter than its face count");
        }
        if (!NextToken(line, token) || !ParseCount(token, cornerCount)) {
            return ReadRefused(read, "OFF face line without its corner count");
        }
        // A line of n corners holds at least 2n bytes, so the count is checked before it sizes anything.
        if (cornerCount > static_cast<uint64_t>(line.end - line.next) / 2 + 1) {
            return ReadRefused(read, "OFF face line shorter than its corner count");
        }
        if (cornerCount >= 3 && build.triangles.size() + cornerCount - 2 > cap.triangles) {
            return ReadRefused(read, "OFF polygons make more triangles than the file could hold");
        }
        corners.clear();
        for (uint64_t c = 0; c < cornerCount; ++c) {
            uint64_t index = 0;
            if (!NextToken(line, token)) {
                return ReadRefused(read, "OFF face line shorter than its corner count");
            }
            if (!ParseCount(token, index) || index >= vertexTotal) {
                return ReadRefused(read, "OFF face naming a vertex the file does not have");
            }
            corners.push_back(static_cast<int32_t>(index));
        }
        Token colorTokens[4];
        size_t colorValues = 0;
        while (colorValues < 5 && NextToken(line, token)) {
            if (colorValues < 4) {
                colorTokens[colorValues] = token;
            }
            ++colorValues;
        }
        if (colorValues == 2 || colorValues > 4) {
            return ReadRefused(read, "OFF face colour of other than 1, 3 or 4 values");
        }
        VertexColor faceColor = WHITE_VERTEX;
        const bool colored = colorValues >= 3;
        if (colored && !ParseColor(colorTokens, colorValues, faceColor)) {
            return ReadRefused(read, "OFF face colour that is not a number");
        }
        if (cornerCount < 3) {
            continue; // a point or an edge: no triangle
        }
        if (colored && !faceColors) {
            StartCornerColors(build, cornerColors);
            faceColors = true;
        }
        const size_t firstTriangle = build.triangles.size();
        AddTriangleFan(build, corners.data(), corners.size());
        if (faceColors) {
            for (size_t triangle = firstTriangle; triangle < build.triangles.size(); ++triangle) {
                for (int32_t vertex : build.triangles[triangle].vertex) {
                    cornerColors.push_back(colored ? faceColor
                                                   : vertices.anyColor ? build.vertexColors[static_cast<size_t>(vertex)]
                                                                       : WHITE_VERTEX);
                }
            }
        }
    }
    return 1;
}

int ReadOff(const char* data, size_t size, std::vector<char>* bytes, ModelRead& read)
{
    Text text{data, data + size};
    OffLayout layout{};
    OffCounts counts{};
    if (ReadHeader(text, layout, counts, read) == 0) {
        return 0;
    }
    // A vertex line takes at least 6 bytes ("0 0 0" and its end), a face line 2 ("0" and its end).
    const auto left = static_cast<uint64_t>(text.end - text.next) + 1;
    if (counts.vertices > left / 6 || counts.faces > left / 2 || 6 * counts.vertices + 2 * counts.faces > left + 6) {
        return ReadRefused(read, "OFF counts more vertices and faces than the file could hold");
    }
    if (!MeshFitsFile(counts.vertices, 0, size)) {
        return ReadRefused(read, "OFF counts more vertices and faces than the file could hold");
    }
    MeshBuild build;
    try {
        OffVertices vertices;
        if (ReadVertices(text, layout, counts.vertices, build, vertices, read) == 0) {
            return 0;
        }
        std::vector<VertexColor> cornerColors;
        if (ReadFaces(text, counts.faces, size, vertices, build, cornerColors, read) == 0) {
            return 0;
        }
        ReleaseBytes(bytes);
        if (!cornerColors.empty()) {
            if (build.vertexColors.empty()) {
                build.vertexColors.assign(build.vertices.size(), WHITE_VERTEX);
            }
            if (!SplitCornerColors(build, cornerColors, size)) {
                return ReadRefused(read, "OFF polygons make more triangles than the file could hold");
            }
        }
        if (build.triangles.empty()) {
            build.pointNormals.swap(build.vertexNormals); // model space already
        }
    } catch (const std::bad_alloc&) {
        return ReadRefused(read, "not enough memory for the model");
    }
    return FinishRead(build, read);
}

} // namespace

int ReadOffModel(ModelInput& input, ModelRead& read)
{
    return ReadOff(input.bytes.data(), input.bytes.size(), &input.bytes, read);
}
