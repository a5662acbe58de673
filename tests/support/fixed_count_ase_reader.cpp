// The fixed-count reading of the exporter layout, kept deliberately close to how it reads in
// words: every step consumes a known number of lines, whatever they hold.
#include "support/fixed_count_ase_reader.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

// Reads text one line at a time into line, with next as the reading position; token receives the
// first field of every sscanf.
struct LineSource {
    const std::string& text;
    size_t next;
    char line[256];
    char token[256];

    // Like fgets into a 256-character buffer; at the end of the text the buffer keeps its line.
    void Read()
    {
        // At the end of text the buffer keeps its last line, so a Keyword test there sees that
        // line again.
        if (next >= text.size()) {
            return;
        }
        size_t length = 0;
        // A line longer than 255 characters is split, and its rest comes back from the next Read
        // as another line.
        while (next < text.size() && length < 255) {
            char c = text[next++];
            line[length++] = c;
            if (c == '\n') {
                break;
            }
        }
        line[length] = '\0';
    }

    bool Keyword(const char* keyword)
    {
        // Compares only the first whitespace-separated word, ignoring case; on a blank line sscanf
        // stores nothing and token keeps the previous word.
        std::sscanf(line, "%255s", token);
        return strcasecmp(token, keyword) == 0;
    }

    void Skip(int lines)
    {
        for (int i = 0; i < lines; ++i) {
            Read();
        }
    }
};

const int CORNER[3] = {0, 2, 1};

// Each normal line holds a label, a number and three floats; y and z are swapped, as for vertices.
void ReadNormal(LineSource& source, Vec3& normal)
{
    int number = 0;
    float x = 0.0f, y = 0.0f, z = 0.0f;
    source.Read();
    std::sscanf(source.line, "%255s%d%f%f%f", source.token, &number, &x, &y, &z);
    normal = Vec3{x, z, y};
}

void ReadMesh(LineSource& source, FixedCountMesh& mesh, int& nextVertex, int& nextFace, int& nextTextureFace,
              int& textureFaceTotal, int& nextNormalFace)
{
    int count = 0;
    // Skips the line after the *MESH line, then takes the vertex count and the face count from the
    // next two lines, whatever keyword those lines hold.
    source.Skip(1);
    source.Read();
    std::sscanf(source.line, "%255s%d", source.token, &count);
    // Grows the arrays rather than replacing them, so each later mesh is appended after the ones
    // before it.
    mesh.vertices.resize(mesh.vertices.size() + static_cast<size_t>(count), Vertex{0, 0, 0, 1, 0, 0});
    source.Read();
    std::sscanf(source.line, "%255s%d", source.token, &count);
    mesh.faces.resize(mesh.faces.size() + static_cast<size_t>(count), Face{});
    // Face indices are relative to their own mesh: with 8 vertices already read, corner index 0 in
    // the next mesh becomes vertex 8.
    int vertexBase = nextVertex;
    source.Read();
    if (source.Keyword("*MESH_VERTEX_LIST")) {
        vertexBase = nextVertex;
        // Reads exactly as many lines as the announced count, then skips the closing brace line.
        while (nextVertex < static_cast<int>(mesh.vertices.size())) {
            int number = 0;
            float x = 0.0f, y = 0.0f, z = 0.0f;
            source.Read();
            std::sscanf(source.line, "%255s%d%f%f%f", source.token, &number, &x, &y, &z);
            mesh.vertices[static_cast<size_t>(nextVertex++)] = Vertex{x, z, y, 1.0f, 0.0f, 0};
        }
        source.Skip(1);
    }
    source.Read();
    if (source.Keyword("*MESH_FACE_LIST")) {
        while (nextFace < static_cast<int>(mesh.faces.size())) {
            char label[256];
            int a = 0, b = 0, c = 0;
            source.Read();
            // Reads the keyword, the face number with its colon, then the A:, B: and C: labels,
            // each before its index; all labels go into one discarded buffer.
            std::sscanf(source.line, "%255s%255s%255s%d%255s%d%255s%d", source.token, label, label, &a, label, &b,
                        label, &c);
            Face& face = mesh.faces[static_cast<size_t>(nextFace++)];
            face.vertex[0] = a + vertexBase;
            // B and C are swapped, reversing the winding along with the y/z swap of the positions.
            face.vertex[1] = c + vertexBase;
            face.vertex[2] = b + vertexBase;
        }
        source.Skip(1);
    }
    // Until the mesh's closing brace, each optional section is recognised by its first keyword;
    // any other line is passed over one at a time.
    while (source.next < source.text.size()) {
        source.Read();
        if (source.Keyword("*MESH_NUMTVERTEX")) {
            int textureVertexCount = 0;
            std::sscanf(source.line, "%255s%d", source.token, &textureVertexCount);
            std::vector<TexCoord> table(static_cast<size_t>(textureVertexCount));
            // Skips the list's opening line; each entry's u and v go into the table in file order,
            // and any third value is not read.
            source.Skip(1);
            for (TexCoord& entry : table) {
                int number = 0;
                source.Read();
                std::sscanf(source.line, "%255s%d%f%f", source.token, &number, &entry.u, &entry.v);
            }
            source.Skip(1);
            source.Read();
            std::sscanf(source.line, "%255s%d", source.token, &count);
            // Texture face counts add up over meshes, so nextTextureFace runs on into the faces
            // this mesh appended.
            textureFaceTotal += count;
            source.Skip(1);
            while (nextTextureFace < textureFaceTotal) {
                int number = 0;
                int index[3] = {0, 0, 0};
                source.Read();
                std::sscanf(source.line, "%255s%d%d%d%d", source.token, &number, &index[0], &index[1], &index[2]);
                Face& face = mesh.faces[static_cast<size_t>(nextTextureFace++)];
                for (int corner = 0; corner < 3; ++corner) {
                    // Corners go through CORNER, the same B and C swap the face list makes, so
                    // each texture coordinate stays with its vertex.
                    face.texCoord[CORNER[corner]] = table[static_cast<size_t>(index[corner])];
                }
            }
            source.Skip(1);
        } else if (source.Keyword("*MESH_NORMALS")) {
            mesh.normalsSupplied = 1;
            // Four lines per face: the face normal, then one normal for each corner.
            while (nextNormalFace < static_cast<int>(mesh.faces.size())) {
                Face& face = mesh.faces[static_cast<size_t>(nextNormalFace++)];
                ReadNormal(source, face.faceNormal);
                for (int corner = 0; corner < 3; ++corner) {
                    ReadNormal(source, face.normal[CORNER[corner]]);
                }
            }
            source.Skip(1);
        } else if (source.Keyword("}")) {
            return;
        }
    }
}

} // namespace

FixedCountMesh ReadFixedCountAse(const std::string& text)
{
    // Value-initialised, so a file without the header gives no vertices, no faces and
    // normalsSupplied 0.
    FixedCountMesh mesh{};
    LineSource source{text, 0, {}, {}};
    int nextVertex = 0, nextFace = 0, nextTextureFace = 0, textureFaceTotal = 0, nextNormalFace = 0;
    source.Read();
    if (!source.Keyword("*3DSMAX_ASCIIEXPORT")) {
        return mesh;
    }
    while (source.next < text.size()) {
        source.Read();
        if (source.Keyword("*SCENE")) {
            // The scene block and the node block are skipped by fixed line counts without looking
            // at them; a GEOMOBJECT whose eighteenth line is not *MESH adds nothing.
            source.Skip(8);
        } else if (source.Keyword("*GEOMOBJECT")) {
            source.Skip(17);
            source.Read();
            if (source.Keyword("*MESH")) {
                ReadMesh(source, mesh, nextVertex, nextFace, nextTextureFace, textureFaceTotal, nextNormalFace);
            }
        }
    }
    return mesh;
}
