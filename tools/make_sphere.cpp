// korvex-sphere: writes a textured UV sphere as an ASE export, for benchmarks that compare whole
// frames with another renderer on the same mesh. The sphere has about the asked number of
// triangles, sits at the model origin and has the radius whose silhouette, seen from the default
// eye (z = -320, focal length 320 pixels), is the asked number of pixels; corner normals point
// outwards from the centre (smooth shading).
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr double PI = 3.14159265358979323846;
constexpr double EYE_DISTANCE = 320.0;
constexpr double FOCAL_LENGTH = 320.0;

// The tangent cone from the eye has tan(angle) = R / sqrt(d^2 - R^2) = screenRadius / focal.
double WorldRadius(double screenRadius)
{
    return screenRadius * EYE_DISTANCE / std::sqrt(FOCAL_LENGTH * FOCAL_LENGTH + screenRadius * screenRadius);
}

int Usage()
{
    std::fprintf(stderr, "Usage: korvex-sphere TRIANGLES SCREEN_RADIUS OUT.ase\n"
                         "  a UV sphere of about TRIANGLES faces, SCREEN_RADIUS pixels across from the default eye\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        return Usage();
    }
    const long triangles = std::strtol(argv[1], nullptr, 10);
    const double screenRadius = std::strtod(argv[2], nullptr);
    if (triangles < 8 || triangles > 100000000 || !(screenRadius > 0.0 && screenRadius < 10000.0)) {
        return Usage();
    }
    // stacks rings of latitude, 2 x stacks slices: 4 stacks^2 - 4 stacks triangles (one per quad at
    // the poles). Each ring repeats its first vertex at the seam for the texture.
    const long stacks = std::lround((1.0 + std::sqrt(1.0 + static_cast<double>(triangles))) / 2.0);
    const long slices = 2 * stacks;
    const long columns = slices + 1;
    const long vertexCount = (stacks + 1) * columns;
    const long faceCount = 4 * stacks * stacks - 4 * stacks;
    const double radius = WorldRadius(screenRadius);

    FILE* out = std::fopen(argv[3], "w");
    if (out == nullptr) {
        std::fprintf(stderr, "korvex-sphere: cannot write %s\n", argv[3]);
        return 1;
    }
    std::fprintf(out, "*3DSMAX_ASCIIEXPORT\t200\n*COMMENT \"UV sphere, %ld stacks\"\n*GEOMOBJECT {\n"
                      "\t*NODE_NAME \"Sphere\"\n\t*MESH {\n\t\t*TIMEVALUE 0\n"
                      "\t\t*MESH_NUMVERTEX %ld\n\t\t*MESH_NUMFACES %ld\n\t\t*MESH_VERTEX_LIST {\n",
                 stacks, vertexCount, faceCount);
    auto unit = [stacks, slices](long i, long j, double& x, double& y, double& z) {
        const double theta = PI * static_cast<double>(i) / static_cast<double>(stacks);
        const double phi = 2.0 * PI * static_cast<double>(j) / static_cast<double>(slices);
        x = std::sin(theta) * std::cos(phi);
        y = std::cos(theta);
        z = std::sin(theta) * std::sin(phi);
    };
    for (long i = 0; i <= stacks; ++i) {
        for (long j = 0; j < columns; ++j) {
            double x, y, z;
            unit(i, j, x, y, z);
            std::fprintf(out, "\t\t\t*MESH_VERTEX %ld\t%.4f\t%.4f\t%.4f\n", i * columns + j, radius * x, radius * y,
                         radius * z);
        }
    }
    std::fprintf(out, "\t\t}\n\t\t*MESH_FACE_LIST {\n");
    // Corner order makes the right-hand normal point outwards. Faces are written with their
    // texture corners (same indices: the texture vertices are the vertices' u, v).
    struct Corners {
        long a, b, c;
    };
    auto forEachFace = [&](auto emit) {
        long f = 0;
        auto index = [columns](long i, long j) { return i * columns + j; };
        for (long i = 0; i < stacks; ++i) {
            for (long j = 0; j < slices; ++j) {
                if (i != 0) {
                    emit(f++, Corners{index(i, j), index(i, j + 1), index(i + 1, j)});
                }
                if (i != stacks - 1) {
                    emit(f++, Corners{index(i, j + 1), index(i + 1, j + 1), index(i + 1, j)});
                }
            }
        }
    };
    forEachFace([out](long f, Corners c) {
        std::fprintf(out, "\t\t\t*MESH_FACE %ld: A: %ld B: %ld C: %ld AB: 1 BC: 1 CA: 1\t*MESH_SMOOTHING 1\t*MESH_MTLID 0\n",
                     f, c.a, c.b, c.c);
    });
    std::fprintf(out, "\t\t}\n\t\t*MESH_NUMTVERTEX %ld\n\t\t*MESH_TVERTLIST {\n", vertexCount);
    for (long i = 0; i <= stacks; ++i) {
        for (long j = 0; j < columns; ++j) {
            std::fprintf(out, "\t\t\t*MESH_TVERT %ld\t%.6f\t%.6f\t0.0000\n", i * columns + j,
                         static_cast<double>(j) / static_cast<double>(slices),
                         static_cast<double>(i) / static_cast<double>(stacks));
        }
    }
    std::fprintf(out, "\t\t}\n\t\t*MESH_NUMTVFACES %ld\n\t\t*MESH_TFACELIST {\n", faceCount);
    forEachFace([out](long f, Corners c) { std::fprintf(out, "\t\t\t*MESH_TFACE %ld\t%ld\t%ld\t%ld\n", f, c.a, c.b, c.c); });
    std::fprintf(out, "\t\t}\n\t\t*MESH_NORMALS {\n");
    forEachFace([out, &unit, columns](long f, Corners c) {
        double n[3][3];
        const long corner[3] = {c.a, c.b, c.c};
        for (int k = 0; k < 3; ++k) {
            unit(corner[k] / columns, corner[k] % columns, n[k][0], n[k][1], n[k][2]);
        }
        // The face normal from the corners' positions (outwards by the corner order).
        const double e1[3] = {n[1][0] - n[0][0], n[1][1] - n[0][1], n[1][2] - n[0][2]};
        const double e2[3] = {n[2][0] - n[0][0], n[2][1] - n[0][1], n[2][2] - n[0][2]};
        double fn[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
        const double length = std::sqrt(fn[0] * fn[0] + fn[1] * fn[1] + fn[2] * fn[2]);
        std::fprintf(out, "\t\t\t*MESH_FACENORMAL %ld\t%.6f\t%.6f\t%.6f\n", f, fn[0] / length, fn[1] / length,
                     fn[2] / length);
        for (int k = 0; k < 3; ++k) {
            std::fprintf(out, "\t\t\t\t*MESH_VERTEXNORMAL %ld\t%.6f\t%.6f\t%.6f\n", corner[k], n[k][0], n[k][1], n[k][2]);
        }
    });
    std::fprintf(out, "\t\t}\n\t}\n}\n");
    const bool written = std::fclose(out) == 0;
    return written ? 0 : 1;
}
