/*
 * Turns a 3MF model part's XML into a triangle mesh. ReadModelText parses the text under a size
 * allowance derived from the file's size, and ReadModel reads the unit and required extensions,
 * then collects objects and property groups from the resources into a Model keyed by id. The build
 * is walked twice. The first pass, Expand, counts each item's vertices, triangles and visited
 * objects through its component tree, refusing cycles and over-deep chains, so the totals can be
 * checked against the file's size and reserved. The second pass, EmitObject, writes every mesh
 * under its composed transform, colours vertices from colour groups, and copies a vertex once for
 * each extra colour its corners take.
 */
#include "formats/threemf_model.h"

#include "formats/reader_support.h"
#include "formats/xml_document.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

constexpr char MATERIALS_NAMESPACE[] = "http://schemas.microsoft.com/3dmanufacturing/material/2015/02";
// Add clamps every sum of counts to this value, so totals of objects shared many times over stop
// growing instead of wrapping around.
constexpr uint64_t COUNT_LIMIT = uint64_t{1} << 62; // expanded counts saturate here
// A vertex whose colour no triangle has set yet (alpha is dropped: every set colour has 255).
constexpr VertexColor UNSET_COLOUR = {0, 0, 0, 0};
// Given at the end to every vertex of a coloured mesh whose colour no triangle set (alpha still
// 0).
constexpr VertexColor WHITE = {255, 255, 255, 255};

// A 3MF transform: three linear rows, then the translation row. A point is a row vector and
// becomes (x y z 1) times the matrix.
struct Transform {
    // Indices 0 to 8 are the linear rows, row-major, and 9 to 11 the translation, so x' = x*m[0] +
    // y*m[3] + z*m[6] + m[9], as EmitVertices computes.
    double m[12];
};
constexpr Transform IDENTITY = {{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}};

// first applied, then then.
Transform Compose(const Transform& first, const Transform& then)
{
    // Multiplies the two as 4x4 affine matrices whose last column is (0 0 0 1). Only the
    // translation row picks up then's translation, because the linear rows carry a 0 in the fourth
    // column. Example: first translates by (1,0,0) and then scales by 2, so the new row 3 is
    // (2,0,0). EmitObject calls it as Compose(local, parent), so a component's own transform acts
    // before its parent's.
    Transform out{};
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 3; ++column) {
            double sum = row == 3 ? then.m[9 + column] : 0.0;
            for (int k = 0; k < 3; ++k) {
                sum += first.m[row * 3 + k] * then.m[k * 3 + column];
            }
            out.m[row * 3 + column] = sum;
        }
    }
    return out;
}

// Uses only the linear 3x3 part, since translation cannot change orientation; a negative result
// means a mirror, e.g. -1 for a scale of x by -1.
double Determinant(const Transform& t)
{
    const double* m = t.m;
    return m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) + m[2] * (m[3] * m[7] - m[4] * m[6]);
}

struct PropertyGroup {
    // colors is indexed by a triangle's p1, p2 and p3, or by the object's pindex.
    bool colours; // base materials or a colour group; other groups (textures, composites) give no colour
    std::vector<VertexColor> colors;
};

struct Object {
    // These point into the parsed XmlDocument, so a Model is only valid while that document lives.
    const XmlNode* vertices = nullptr;  // its mesh's <vertices> and <triangles>, or null
    const XmlNode* triangles = nullptr;
    const XmlNode* components = nullptr;
    bool hasProperty = false; // the default property of its triangles (pid, pindex)
    uint32_t pid = 0;
    uint32_t pindex = 0;
    // Counted when the object is read; a triangle's vertex index must be below meshVertices.
    uint64_t meshVertices = 0;
    uint64_t meshTriangles = 0;
    // Filled by Expand: 0 not yet, 1 being expanded, 2 expanded.
    int state = 0;
    // Kept so an object already expanded and reached again deeper down is still checked against
    // the depth limit without walking it again.
    int height = 0; // the longest chain of components below it
    // Per-reference totals: a parent adds a child's totals once for each component naming it.
    uint64_t vertexTotal = 0;
    uint64_t triangleTotal = 0;
    uint64_t instances = 0; // the objects its expansion visits, itself included
};

struct Model {
    // Applied after the transform, so translations in the file are scaled too.
    double unitScale = 1.0; // to millimetres
    std::vector<Object> objects;
    // Maps an object's id to its position in objects.
    std::unordered_map<uint32_t, size_t> objectIndex;
    std::unordered_map<uint32_t, PropertyGroup> groups;
    // Set by any colour group, even an empty or unused one; it makes EmitVertices keep one colour
    // slot per vertex.
    bool coloured = false;
    std::string unknownExtensions;
};

uint64_t Add(uint64_t a, uint64_t b)
{
    // a > COUNT_LIMIT - b is a + b > COUNT_LIMIT, tested without overflowing; e.g. a = 2^62 - 1
    // and b = 5 give 2^62.
    return a > COUNT_LIMIT - b ? COUNT_LIMIT : a + b;
}

// A null attribute counts as absent and gives false. Otherwise the whole text must be decimal
// digits that fit 32 bits: signs, blanks, trailing text and overflow are all refused by from_chars
// or the end check.
bool ParseUnsigned(const XmlAttribute* attribute, uint32_t& value)
{
    if (attribute == nullptr) {
        return false;
    }
    const char* end = attribute->value() + attribute->value_size();
    const std::from_chars_result result = std::from_chars(attribute->value(), end, value);
    return result.ec == std::errc() && result.ptr == end && attribute->value_size() > 0;
}

// The attribute must not be null; callers pass only attributes they are iterating. Over-long text
// is refused before parsing.
bool ParseCoordinate(const XmlAttribute* attribute, float& value)
{
    return attribute->value_size() <= NUMBER_TEXT_LIMIT && ParseFloatText(attribute->value(), attribute->value_size(), value);
}

// Twelve finite numbers separated by blanks; an absent attribute is the identity.
bool ParseTransform(const XmlAttribute* attribute, Transform& transform)
{
    transform = IDENTITY;
    if (attribute == nullptr) {
        return true;
    }
    const char* at = attribute->value();
    const char* end = at + attribute->value_size();
    for (double& value : transform.m) {
        while (at < end && (*at == ' ' || *at == '\t' || *at == '\r' || *at == '\n')) {
            ++at;
        }
        const char* start = at;
        while (at < end && *at != ' ' && *at != '\t' && *at != '\r' && *at != '\n') {
            ++at;
        }
        const size_t length = static_cast<size_t>(at - start);
        if (length == 0 || length > NUMBER_TEXT_LIMIT || !ParseDoubleText(start, length, value) || !std::isfinite(value)) {
            return false;
        }
    }
    while (at < end && (*at == ' ' || *at == '\t' || *at == '\r' || *at == '\n')) {
        ++at;
    }
    return at == end;
}

int Hex(char c)
{
    // -1 marks a character that is not a hex digit.
    return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}

// "#RRGGBB" or "#RRGGBBAA"; the alpha is dropped, so nothing the file colours turns invisible.
bool ParseColour(const XmlAttribute* attribute, VertexColor& colour)
{
    // Length 7 or 9 with a leading '#' leaves an even number of digits, so i + 1 always stays
    // inside the value.
    if (attribute == nullptr || (attribute->value_size() != 7 && attribute->value_size() != 9) || attribute->value()[0] != '#') {
        return false;
    }
    uint8_t channels[4] = {0, 0, 0, 0};
    // i takes 1, 3, 5 (and 7), so i / 2 fills channels 0 to 3. Example: "#FF8000" gives (255, 128,
    // 0) with alpha forced to 255.
    for (size_t i = 1; i < attribute->value_size(); i += 2) {
        const int high = Hex(attribute->value()[i]);
        const int low = Hex(attribute->value()[i + 1]);
        if (high < 0 || low < 0) {
            return false;
        }
        channels[i / 2] = static_cast<uint8_t>(high * 16 + low);
    }
    colour = VertexColor{channels[0], channels[1], channels[2], 255};
    return true;
}

// Returns the first child with that local name, or null; node itself must not be null.
const XmlNode* Child(const XmlNode* node, const char* name)
{
    for (const XmlNode* child = node->first_node(); child != nullptr; child = child->next_sibling()) {
        if (LocalNameIs(child, name)) {
            return child;
        }
    }
    return nullptr;
}

uint64_t CountChildren(const XmlNode* node, const char* name)
{
    uint64_t count = 0;
    // A null node counts as having no children, so a mesh without vertices or triangles counts 0.
    for (const XmlNode* child = node != nullptr ? node->first_node() : nullptr; child != nullptr; child = child->next_sibling()) {
        count += LocalNameIs(child, name) ? 1 : 0;
    }
    return count;
}

bool ReadUnit(const XmlNode* root, Model& model)
{
    // With no unit attribute the scale stays 1, millimetres.
    const XmlAttribute* unit = root->first_attribute("unit");
    if (unit == nullptr) {
        return true;
    }
    static const struct {
        const char* name;
        double millimetres;
    } UNITS[] = {{"micron", 0.001}, {"millimeter", 1.0}, {"centimeter", 10.0}, {"inch", 25.4}, {"foot", 304.8}, {"meter", 1000.0}};
    for (const auto& row : UNITS) {
        // The match is exact and case-sensitive; any other spelling makes ReadModel refuse the
        // file.
        if (unit->value_size() == std::strlen(row.name) && std::memcmp(unit->value(), row.name, unit->value_size()) == 0) {
            model.unitScale = row.millimetres;
            return true;
        }
    }
    return false;
}

// The namespaces requiredextensions names by prefix, other than the materials extension's.
void ReadRequiredExtensions(const XmlNode* root, Model& model)
{
    const XmlAttribute* required = root->first_attribute("requiredextensions");
    if (required == nullptr) {
        return;
    }
    const std::string prefixes(required->value(), required->value_size());
    size_t at = 0;
    while (at < prefixes.size()) {
        const size_t start = prefixes.find_first_not_of(" \t\r\n", at);
        if (start == std::string::npos) {
            break;
        }
        // find_first_of gives npos for the last token, and min turns that into the string's end.
        const size_t end = std::min(prefixes.find_first_of(" \t\r\n", start), prefixes.size());
        const std::string prefix = prefixes.substr(start, end - start);
        const XmlAttribute* declared = root->first_attribute(("xmlns:" + prefix).c_str());
        const std::string name = declared != nullptr ? std::string(declared->value(), declared->value_size()) : prefix;
        if (name != MATERIALS_NAMESPACE) {
            model.unknownExtensions += (model.unknownExtensions.empty() ? "" : " ") + name;
        }
        at = end;
    }
}

bool ReadObject(const XmlNode* node, Model& model, const char** failure)
{
    uint32_t id = 0;
    if (!ParseUnsigned(node->first_attribute("id"), id)) {
        *failure = "3MF object without an id";
        return false;
    }
    Object object;
    // A pid that is missing or not a number just leaves the object without a default property.
    object.hasProperty = ParseUnsigned(node->first_attribute("pid"), object.pid);
    const XmlAttribute* pindex = node->first_attribute("pindex");
    if (pindex != nullptr && !ParseUnsigned(pindex, object.pindex)) {
        *failure = "3MF object whose pindex is not a number";
        return false;
    }
    // An object with neither a mesh nor components is kept, with counts of zero.
    if (const XmlNode* mesh = Child(node, "mesh")) {
        object.vertices = Child(mesh, "vertices");
        object.triangles = Child(mesh, "triangles");
        object.meshVertices = CountChildren(object.vertices, "vertex");
        object.meshTriangles = CountChildren(object.triangles, "triangle");
    }
    object.components = Child(node, "components");
    // The position stored is the one push_back gives the object next; a repeated id is refused
    // before anything is added.
    if (!model.objectIndex.emplace(id, model.objects.size()).second) {
        *failure = "3MF objects that share an id";
        return false;
    }
    model.objects.push_back(object);
    return true;
}

// A group of colours (base materials' displaycolor, a colour group's color) or of other properties.
bool ReadGroup(const XmlNode* node, const char* element, const char* attribute, Model& model, const char** failure)
{
    uint32_t id = 0;
    if (!ParseUnsigned(node->first_attribute("id"), id)) {
        *failure = "3MF property group without an id";
        return false;
    }
    // For groups without colours, element is null, so the loop never runs and the group is stored
    // empty with colours false. A repeated group id replaces the earlier group.
    PropertyGroup group{element != nullptr, {}};
    for (const XmlNode* child = node->first_node(); element != nullptr && child != nullptr; child = child->next_sibling()) {
        if (!LocalNameIs(child, element)) {
            continue;
        }
        VertexColor colour{};
        if (!ParseColour(child->first_attribute(attribute), colour)) {
            *failure = "3MF colour that is not #RRGGBB or #RRGGBBAA";
            return false;
        }
        group.colors.push_back(colour);
    }
    model.coloured = model.coloured || group.colours;
    model.groups[id] = std::move(group);
    return true;
}

bool ReadResources(const XmlNode* resources, Model& model, const char** failure)
{
    // Elements other than those named here are skipped. Objects and groups may come in any order,
    // because ids are only looked up once the build is read.
    for (const XmlNode* node = resources->first_node(); node != nullptr; node = node->next_sibling()) {
        bool ok = true;
        if (LocalNameIs(node, "object")) {
            ok = ReadObject(node, model, failure);
        } else if (LocalNameIs(node, "basematerials")) {
            ok = ReadGroup(node, "base", "displaycolor", model, failure);
        } else if (LocalNameIs(node, "colorgroup")) {
            ok = ReadGroup(node, "color", "color", model, failure);
        } else if (LocalNameIs(node, "texture2dgroup") || LocalNameIs(node, "compositematerials") ||
                   LocalNameIs(node, "multiproperties")) {
            ok = ReadGroup(node, nullptr, nullptr, model, failure);
        }
        if (!ok) {
            return false;
        }
    }
    return true;
}

bool FindObject(const Model& model, const XmlNode* node, size_t& index, const char** failure)
{
    uint32_t id = 0;
    // A missing or non-numeric objectid is refused the same way as an id no object has.
    const auto found = ParseUnsigned(node->first_attribute("objectid"), id) ? model.objectIndex.find(id) : model.objectIndex.end();
    if (found == model.objectIndex.end()) {
        *failure = "3MF build item or component naming an object that does not exist";
        return false;
    }
    index = found->second;
    return true;
}

// Counts what the object's expansion makes, refusing cycles and chains deeper than
// COMPONENT_DEPTH_LIMIT; depth is the object's place in the chain. Each object is expanded once.
bool Expand(Model& model, size_t index, int depth, const char** failure)
{
    Object& object = model.objects[index];
    // State 1 means the object is still on the current expansion path, so reaching it again is a
    // cycle.
    if (object.state == 1) {
        *failure = "3MF components that contain themselves";
        return false;
    }
    // For an object already expanded, depth plus its height is the deepest level its subtree
    // reaches. Example: height 3 reached at depth 30 gives 33, refused if that passes the limit.
    if (depth + (object.state == 2 ? object.height : 0) > COMPONENT_DEPTH_LIMIT) {
        *failure = "3MF components nested deeper than 32 levels";
        return false;
    }
    if (object.state == 2) {
        return true;
    }
    object.state = 1;
    // Example: an object with 2 mesh vertices whose components name B twice, B having 4, ends with
    // 2 + 8 vertices and 1 + 2 instances.
    object.vertexTotal = object.meshVertices;
    object.triangleTotal = object.meshTriangles;
    object.instances = 1;
    for (const XmlNode* node = object.components != nullptr ? object.components->first_node() : nullptr; node != nullptr;
         node = node->next_sibling()) {
        size_t child = 0;
        if (!LocalNameIs(node, "component")) {
            continue;
        }
        if (!FindObject(model, node, child, failure) || !Expand(model, child, depth + 1, failure)) {
            return false;
        }
        // Read by index after the recursion; objects never grows during Expand, so the reference
        // stays valid.
        const Object& expanded = model.objects[child];
        object.vertexTotal = Add(object.vertexTotal, expanded.vertexTotal);
        object.triangleTotal = Add(object.triangleTotal, expanded.triangleTotal);
        object.instances = Add(object.instances, expanded.instances);
        object.height = expanded.height + 1 > object.height ? expanded.height + 1 : object.height;
    }
    object.state = 2;
    return true;
}

// State shared across EmitObject's recursion. failure stays "" until a step fails, which lets
// EmitTriangles tell "no colour" from an error in CornerColours.
struct Emitter {
    const Model& model;
    MeshBuild& build;
    uint64_t fileBytes;
    // The vertex made for (vertex << 24 | colour) when a corner's colour differs from its vertex's.
    std::unordered_map<uint64_t, int32_t> splits;
    const char* failure = "";
    bool anyColour = false; // a triangle took a colour
};

// The vertex for a corner of colour colour: vertex itself when it has no colour yet or this one,
// else a copy of it with this colour (one copy per vertex and colour).
int32_t ColouredVertex(Emitter& emitter, int32_t vertex, VertexColor colour)
{
    MeshBuild& build = emitter.build;
    emitter.anyColour = true;
    VertexColor& current = build.vertexColors[static_cast<size_t>(vertex)];
    if (current.a == 0) {
        current = colour;
    }
    if (current.r == colour.r && current.g == colour.g && current.b == colour.b) {
        return vertex;
    }
    const uint64_t key = uint64_t(vertex) << 24 | uint64_t{colour.r} << 16 | uint64_t{colour.g} << 8 | colour.b;
    const auto found = emitter.splits.find(key);
    if (found != emitter.splits.end()) {
        return found->second;
    }
    const int32_t copy = static_cast<int32_t>(build.vertices.size());
    // Copied by value before push_back, which may reallocate and would invalidate a reference into
    // vertices.
    const Vertex position = build.vertices[static_cast<size_t>(vertex)];
    build.vertices.push_back(position);
    build.vertexColors.push_back(colour);
    emitter.splits.emplace(key, copy);
    return copy;
}

// The triangle's corner colours: its own pid (or the object's) with p1, p2, p3 (p2 and p3 default
// to p1; p1 to the object's pindex). False when there is none or the group holds no colours.
bool CornerColours(Emitter& emitter, const Object& object, bool hasPid, uint32_t pid, const bool hasIndex[3],
                   const uint32_t index[3], VertexColor colours[3])
{
    // Example: an object with pid 5 and pindex 2 and a triangle with only p3 = 4 gives corners 2,
    // 2, 4 of group 5. A group that is unknown or holds no colours gives false without a failure.
    if (!hasPid && !object.hasProperty) {
        return false;
    }
    const auto group = emitter.model.groups.find(hasPid ? pid : object.pid);
    if (group == emitter.model.groups.end() || !group->second.colours) {
        return false;
    }
    const uint32_t first = hasIndex[0] ? index[0] : object.pindex;
    for (int corner = 0; corner < 3; ++corner) {
        const uint32_t property = hasIndex[corner] ? index[corner] : first;
        if (property >= group->second.colors.size()) {
            // Setting failure here is what makes EmitTriangles stop instead of leaving the
            // triangle uncoloured.
            emitter.failure = "3MF property index outside its group";
            return false;
        }
        colours[corner] = group->second.colors[property];
    }
    return true;
}

bool EmitVertices(Emitter& emitter, const Object& object, const Transform& transform)
{
    const double* m = transform.m;
    const double scale = emitter.model.unitScale;
    // Vertices are appended in file order, so a mesh's index i lands at base + i, which
    // EmitTriangles depends on.
    for (const XmlNode* node = object.vertices->first_node(); node != nullptr; node = node->next_sibling()) {
        if (!LocalNameIs(node, "vertex")) {
            continue;
        }
        float point[3] = {0.0f, 0.0f, 0.0f};
        int given = 0;
        for (const XmlAttribute* attribute = node->first_attribute(); attribute != nullptr; attribute = attribute->next_attribute()) {
            // Only the one-letter names x, y and z count; other attributes are ignored, and a
            // repeated axis overwrites the earlier one.
            const char axis = attribute->name_size() == 1 ? attribute->name()[0] : '\0';
            if (axis >= 'x' && axis <= 'z') {
                if (!ParseCoordinate(attribute, point[axis - 'x'])) {
                    emitter.failure = "3MF vertex coordinate that is not a number";
                    return false;
                }
                given |= 1 << (axis - 'x');
            }
        }
        // 7 is the bits for x, y and z all set.
        if (given != 7) {
            emitter.failure = "3MF vertex without x, y and z";
            return false;
        }
        const double x = point[0], y = point[1], z = point[2];
        // The transform and the unit scale are applied in double before narrowing, then the point
        // is turned from Z-up.
        emitter.build.vertices.push_back(ModelVertex(FromZUp(static_cast<float>((x * m[0] + y * m[3] + z * m[6] + m[9]) * scale),
                                                             static_cast<float>((x * m[1] + y * m[4] + z * m[7] + m[10]) * scale),
                                                             static_cast<float>((x * m[2] + y * m[5] + z * m[8] + m[11]) * scale))));
        if (emitter.model.coloured) {
            emitter.build.vertexColors.push_back(UNSET_COLOUR);
        }
    }
    return true;
}

// One triangle's attributes: v1 v2 v3, and p1 p2 p3 pid where given.
struct TriangleText {
    uint32_t vertex[3];
    uint32_t property[3];
    bool hasProperty[3];
    bool hasPid;
    uint32_t pid;
    int verticesGiven;
};

bool ReadTriangle(const XmlNode* node, TriangleText& triangle)
{
    // Zeroing first means every p and pid the triangle lacks reads as absent.
    triangle = TriangleText{};
    for (const XmlAttribute* attribute = node->first_attribute(); attribute != nullptr; attribute = attribute->next_attribute()) {
        const char* name = attribute->name();
        if (attribute->name_size() == 2 && (name[0] == 'v' || name[0] == 'p') && name[1] >= '1' && name[1] <= '3') {
            const int corner = name[1] - '1';
            // Any v1 to v3, p1 to p3 or pid that is not a number fails the whole triangle.
            if (!ParseUnsigned(attribute, name[0] == 'v' ? triangle.vertex[corner] : triangle.property[corner])) {
                return false;
            }
            if (name[0] == 'v') {
                triangle.verticesGiven |= 1 << corner;
            } else {
                triangle.hasProperty[corner] = true;
            }
        } else if (attribute->name_size() == 3 && std::memcmp(name, "pid", 3) == 0) {
            if (!ParseUnsigned(attribute, triangle.pid)) {
                return false;
            }
            triangle.hasPid = true;
        }
    }
    return triangle.verticesGiven == 7;
}

// base is where this instance's vertices begin, so file indices, which are local to the mesh,
// become indices into the whole build.
bool EmitTriangles(Emitter& emitter, const Object& object, size_t base, bool mirrored)
{
    MeshBuild& build = emitter.build;
    for (const XmlNode* node = object.triangles->first_node(); node != nullptr; node = node->next_sibling()) {
        if (!LocalNameIs(node, "triangle")) {
            continue;
        }
        TriangleText triangle{};
        if (!ReadTriangle(node, triangle)) {
            emitter.failure = "3MF triangle without three vertex indices";
            return false;
        }
        int32_t corners[3];
        for (int corner = 0; corner < 3; ++corner) {
            // An object with triangles but no vertices has meshVertices 0, so any triangle of it
            // is refused here.
            if (triangle.vertex[corner] >= object.meshVertices) {
                emitter.failure = "3MF triangle naming a vertex outside its mesh";
                return false;
            }
            corners[corner] = static_cast<int32_t>(base + triangle.vertex[corner]);
        }
        VertexColor colours[3];
        if (emitter.model.coloured) {
            if (CornerColours(emitter, object, triangle.hasPid, triangle.pid, triangle.hasProperty, triangle.property, colours)) {
                for (int corner = 0; corner < 3; ++corner) {
                    corners[corner] = ColouredVertex(emitter, corners[corner], colours[corner]);
                }
            } else if (*emitter.failure != '\0') {
                return false;
            }
        }
        // The face is written in place; FACE_CORNER_OF_FILE_CORNER puts the file's corner order
        // into the mesh's.
        Face& face = build.faces.emplace_back(); // zero, written in place
        for (int corner = 0; corner < 3; ++corner) {
            face.vertex[FACE_CORNER_OF_FILE_CORNER[corner]] = corners[corner];
        }
        if (mirrored) { // a mirroring transform turns the triangle's front inside
            std::swap(face.vertex[1], face.vertex[2]);
        }
    }
    return true;
}

// The object's mesh and its components' under transform.
bool EmitObject(Emitter& emitter, size_t index, const Transform& transform)
{
    const Object& object = emitter.model.objects[index];
    // Each reference to an object writes a fresh copy of its mesh under that reference's
    // transform. base is taken before the vertices go in.
    if (object.vertices != nullptr || object.triangles != nullptr) {
        const size_t base = emitter.build.vertices.size();
        if ((object.vertices != nullptr && !EmitVertices(emitter, object, transform)) ||
            (object.triangles != nullptr && !EmitTriangles(emitter, object, base, Determinant(transform) < 0.0))) {
            return false;
        }
        // Checked after every mesh, since colour splits add vertices that Expand's totals never
        // counted.
        if (!MeshFitsFile(emitter.build.vertices.size(), emitter.build.faces.size(), emitter.fileBytes, FACE_RECORD_BYTES)) {
            emitter.failure = "3MF model with more triangles than a file of its size could hold";
            return false;
        }
    }
    // No cycle or depth check is needed here: ReadBuild has already expanded every item, which
    // refuses both.
    for (const XmlNode* node = object.components != nullptr ? object.components->first_node() : nullptr; node != nullptr;
         node = node->next_sibling()) {
        size_t child = 0;
        Transform local = IDENTITY;
        if (!LocalNameIs(node, "component")) {
            continue;
        }
        if (!FindObject(emitter.model, node, child, &emitter.failure)) {
            return false;
        }
        if (!ParseTransform(node->first_attribute("transform"), local)) {
            emitter.failure = "3MF transform that is not twelve finite numbers";
            return false;
        }
        // The component's own transform is applied first, then everything above it.
        if (!EmitObject(emitter, child, Compose(local, transform))) {
            return false;
        }
    }
    return true;
}

// The build items' objects, expanded and counted, then made. Only the build is drawn: objects
// no item names are not.
bool ReadBuild(const XmlNode* build, Model& model, uint64_t fileBytes, MeshBuild& mesh, const char** failure)
{
    // First pass: counts only. Transforms are not parsed until the second pass.
    uint64_t vertexTotal = 0;
    uint64_t triangleTotal = 0;
    uint64_t instances = 0;
    for (const XmlNode* item = build->first_node(); item != nullptr; item = item->next_sibling()) {
        size_t index = 0;
        if (LocalNameIs(item, "item")) {
            if (!FindObject(model, item, index, failure) || !Expand(model, index, 0, failure)) {
                return false;
            }
            vertexTotal = Add(vertexTotal, model.objects[index].vertexTotal);
            triangleTotal = Add(triangleTotal, model.objects[index].triangleTotal);
            instances = Add(instances, model.objects[index].instances);
        }
    }
    // Capping instances by the triangle cap also bounds the work spent on components that hold no
    // mesh.
    if (!MeshFitsFile(vertexTotal, triangleTotal, fileBytes, FACE_RECORD_BYTES) ||
        instances > MeshCapFor(fileBytes, FACE_RECORD_BYTES).triangles) {
        *failure = "3MF model with more triangles than a file of its size could hold";
        return false;
    }
    // Reserving the counted totals leaves only colour splits to grow the vectors during emission.
    ReserveLarge(mesh.vertices, static_cast<size_t>(vertexTotal));
    ReserveLarge(mesh.faces, static_cast<size_t>(triangleTotal));
    if (model.coloured) {
        mesh.vertexColors.reserve(static_cast<size_t>(vertexTotal));
    }
    // Second pass: FindObject is repeated because the first pass kept no indices.
    Emitter emitter{model, mesh, fileBytes, {}, "", false};
    for (const XmlNode* item = build->first_node(); item != nullptr; item = item->next_sibling()) {
        size_t index = 0;
        Transform transform = IDENTITY;
        if (!LocalNameIs(item, "item")) {
            continue;
        }
        if (!FindObject(model, item, index, failure)) {
            return false;
        }
        if (!ParseTransform(item->first_attribute("transform"), transform)) {
            *failure = "3MF transform that is not twelve finite numbers";
            return false;
        }
        if (!EmitObject(emitter, index, transform)) {
            *failure = emitter.failure;
            return false;
        }
    }
    // Colour groups no triangle uses leave the model uncoloured, as a file without them.
    if (!emitter.anyColour) {
        // Swapping with an empty vector frees the memory instead of just clearing it.
        std::vector<VertexColor>().swap(mesh.vertexColors);
    }
    for (VertexColor& colour : mesh.vertexColors) {
        // Vertices no coloured triangle reached still have alpha 0 and become white.
        colour = colour.a == 0 ? WHITE : colour;
    }
    return true;
}

bool ReadModel(const XmlNode* root, uint64_t fileBytes, MeshBuild& mesh, std::string& note, const char** failure)
{
    Model model;
    // On any failure the Model and what was built are dropped; note is written only when the read
    // succeeds.
    if (root == nullptr || !LocalNameIs(root, "model")) {
        *failure = "3MF model part without its model element";
        return false;
    }
    // The unit is read before the geometry, because every emitted vertex is scaled by it.
    if (!ReadUnit(root, model)) {
        *failure = "3MF unit other than micron, millimeter, centimeter, inch, foot or meter";
        return false;
    }
    ReadRequiredExtensions(root, model);
    const XmlNode* resources = Child(root, "resources");
    const XmlNode* build = Child(root, "build");
    if (resources == nullptr || build == nullptr) {
        *failure = "3MF model without its resources or build";
        return false;
    }
    if (!ReadResources(resources, model, failure) || !ReadBuild(build, model, fileBytes, mesh, failure)) {
        return false;
    }
    if (!model.unknownExtensions.empty()) {
        note = "3MF extensions not read, core model shown: " + model.unknownExtensions;
    }
    return true;
}

} // namespace

uint64_t ModelTextLimit(uint64_t fileBytes)
{
    // The XML allowance grows in step with the file's size, plus a fixed part for very small
    // files.
    return THREEMF_XML_BYTES_PER_FILE_BYTE * fileBytes + THREEMF_XML_ALLOWANCE;
}

int ReadModelText(std::vector<char>& text, uint64_t fileBytes, ModelRead& read)
{
    const char* failure = "";
    MeshBuild build;
    try {
        XmlDocument document;
        const uint64_t limit = ModelTextLimit(fileBytes);
        // ParseXml gets what is left of the allowance after the text already held, or 0 when the
        // text alone reaches the limit.
        if (!ParseXml(text, limit > text.size() ? limit - text.size() : 0, document, &failure) ||
            !ReadModel(XmlRoot(document), fileBytes, build, read.note, &failure)) {
            return ReadRefused(read, failure);
        }
    } catch (const std::bad_alloc&) {
        return ReadRefused(read, "not enough memory for the model");
    }
    // The document has been destroyed by now, so no node points into text and it can be freed
    // before FinishRead.
    std::vector<char>().swap(text);
    return FinishRead(build, read);
}
