// Every sample model loads as its folder's MANIFEST.md says: objects, vertices, faces, normals
// from the file and texture coordinates. The table is read from the manifest itself; the
// compressed dragon is left to the benchmark.
#include "formats/ase_reader.h"
#include "support/scene_fixture.h"

#include "scene/scene.h"
#include "support/model_reads.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct ManifestRow {
    std::string file;
    int objects;
    int vertices;
    int faces;
    bool normalsFromFile;
    bool textureCoordinates;
};

std::vector<std::string> SplitCells(const std::string& line)
{
    std::vector<std::string> cells;
    std::stringstream stream(line);
    std::string cell;
    while (std::getline(stream, cell, '|')) {
        size_t first = cell.find_first_not_of(' ');
        size_t last = cell.find_last_not_of(' ');
        cells.push_back(first == std::string::npos ? std::string() : cell.substr(first, last - first + 1));
    }
    return cells;
}

// Columns: | file | source | licence | bytes | objects | vertices | faces | normals | texture | ...
std::vector<ManifestRow> ReadManifest()
{
    std::ifstream manifest(std::string(KORVEX_MODELS_DIR) + "/MANIFEST.md");
    std::vector<ManifestRow> rows;
    std::string line;
    while (std::getline(manifest, line)) {
        std::vector<std::string> cells = SplitCells(line);
        if (cells.size() < 10 || cells[1].find(".ase") == std::string::npos &&
                                     cells[1].find(".ASE") == std::string::npos) {
            continue;
        }
        if (cells[1].size() > 3 && cells[1].compare(cells[1].size() - 3, 3, ".gz") == 0) {
            continue; // the 122 MB dragon: measured by bench/reader_bench.cpp
        }
        rows.push_back(ManifestRow{cells[1], std::stoi(cells[5]), std::stoi(cells[6]), std::stoi(cells[7]),
                                   cells[8] == "yes", cells[9] == "yes"});
    }
    return rows;
}

class SampleModelsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FreeScene();
        InitScene();
    }
};

TEST_F(SampleModelsTest, EveryModelLoadsAsTheManifestLists)
{
    std::vector<ManifestRow> rows = ReadManifest();
    ASSERT_GE(rows.size(), 22u) << "MANIFEST.md not found or not in the expected form";
    for (const ManifestRow& row : rows) {
        SCOPED_TRACE(row.file);
        ASSERT_EQ(ReadFileIntoScene(MODEL_FORMAT_ASE, (std::string(KORVEX_MODELS_DIR) + "/" + row.file).c_str()), 1);
        EXPECT_EQ(ModelMeshObjects(), row.objects);
        EXPECT_EQ(vertexCount, row.vertices);
        EXPECT_EQ(faceCount, row.faces);
        EXPECT_EQ(ModelNormalsFromFile(), row.normalsFromFile ? 1 : 0);
        bool anyTextureCoordinate = false;
        for (const Face& face : SceneFaces()) {
            for (const TexCoord& texCoord : face.texCoord) {
                anyTextureCoordinate = anyTextureCoordinate || texCoord.u != 0.0f || texCoord.v != 0.0f;
            }
            for (int32_t index : face.vertex) {
                ASSERT_GE(index, 0);
                ASSERT_LT(index, vertexCount);
            }
        }
        // InvalidUVIndex lists texture vertices but its texture face names entries 7, 8 and 9 of a
        // three-entry table: those corners keep (0, 0).
        bool invalidIndices = row.file.find("InvalidUVIndex") != std::string::npos;
        EXPECT_EQ(anyTextureCoordinate, row.textureCoordinates && !invalidIndices);
    }
}

} // namespace
