#include "formats/gltf_reader.h"

#include "formats/reader_support.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <initializer_list>
#include <fstream> // tinygltf's writer needs it even without a file system
#include <new>
#include <vector>

// tinygltf's code is compiled here, once: no image decoding (the texture is decoded elsewhere),
// no file system but ours, no external image read (only its path is kept).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wmissing-declarations"
#pragma GCC diagnostic ignored "-Wnull-dereference"
#pragma GCC diagnostic ignored "-Wcast-qual"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wundef"
#pragma GCC diagnostic ignored "-Wpedantic"
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#define TINYGLTF_IMPLEMENTATION
#define TINYGLTF_NO_STB_IMAGE
#define TINYGLTF_NO_STB_IMAGE_WRITE
#define TINYGLTF_NO_EXTERNAL_IMAGE
#define TINYGLTF_NO_FS
#include <tiny_gltf.h>
#pragma GCC diagnostic pop

namespace {

constexpr size_t GLB_HEADER_BYTES = 12;
constexpr size_t GLB_CHUNK_HEADER_BYTES = 8;
constexpr uint32_t GLB_CHUNK_JSON = 0x4E4F534A;
constexpr uint32_t GLB_VERSION = 2;
constexpr int JSON_DEPTH_LIMIT = 64;   // deeper nesting is no glTF: tinygltf reads extras recursively

constexpr int MODE_POINTS = 0;
constexpr int MODE_TRIANGLES = 4;
constexpr int MODE_TRIANGLE_STRIP = 5;
constexpr int MODE_TRIANGLE_FAN = 6;

struct NodeMatrix {
    double m[16]; // column-major, as glTF stores it
};

const NodeMatrix IDENTITY = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};

uint32_t LittleWord(const unsigned char* bytes)
{
    return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 | uint32_t{bytes[3]} << 24;
}

// The GLB container: 12-byte header, a JSON chunk, an optional BIN chunk, each length inside the file.
bool GlbChunksFit(const unsigned char* bytes, size_t size)
{
    if (size < GLB_HEADER_BYTES + GLB_CHUNK_HEADER_BYTES || LittleWord(bytes + 8) > size) {
        return false;
    }
    const uint64_t jsonLength = LittleWord(bytes + 12);
    const uint64_t jsonEnd = GLB_HEADER_BYTES + GLB_CHUNK_HEADER_BYTES + jsonLength;
    if (LittleWord(bytes + 16) != GLB_CHUNK_JSON || jsonLength == 0 || jsonEnd > size) {
        return false;
    }
    if (jsonEnd + GLB_CHUNK_HEADER_BYTES <= LittleWord(bytes + 8)) {
        const uint64_t binLength = LittleWord(bytes + jsonEnd);
        if (jsonEnd + GLB_CHUNK_HEADER_BYTES + binLength > size) {
            return false;
        }
    }
    return true;
}

// The memory JSON text takes once tinygltf has read it, told from the text alone before it is
// parsed: the JSON tree tinygltf builds first (nlohmann's: a 16-byte value in its parent's array
// or a map node of about 100 bytes in its parent's object, a container's own block, a string's
// bytes) and the model it then makes, where every element of a top-level array is a tinygltf
// record of a fixed size whatever its text (an empty material "{}" of 3 bytes is a 2144-byte
// Material) and every value under "extras" or "extensions" becomes a tinygltf::Value of its own.
// The charges are what each costs at most: an array that grows by doubling holds its old block
// and one twice as large while it moves, so an element may take three slots at that moment.
constexpr uint64_t JSON_MEMBER_CHARGE = 112;    // an object's member: its map node, key and value
constexpr uint64_t JSON_ELEMENT_CHARGE = 3 * 16; // an array's element: three 16-byte slots
constexpr uint64_t JSON_CONTAINER_CHARGE = 64;  // an array's or object's own block
constexpr uint64_t JSON_STRING_CHARGE = 48;     // a string's block, beside its bytes
constexpr uint64_t GROWN_SLOTS = 3;             // a record's or Value's slots while its array moves
constexpr uint64_t RECORD_HEAP_CHARGE = 128;    // what a record allocates of its own (default factors)
constexpr uint64_t EXTRA_VALUE_CHARGE = GROWN_SLOTS * sizeof(tinygltf::Value) + 64;
// A JSON text of n bytes may take at most GLTF_JSON_BYTES_PER_BYTE * n + MESH_BYTES_ALLOWANCE
// bytes so charged. Real exports are charged 6 to 37 bytes per byte (compact GLB JSON the most;
// a node or accessor writes 30 bytes and more of text); hundreds of thousands of empty records
// are charged hundreds to thousands, and plain numbers 24.
constexpr uint64_t GLTF_JSON_BYTES_PER_BYTE = 48;

// What an element of a top-level array costs as the tinygltf record it becomes, by the array's
// key; 0 for other keys.
uint64_t RecordBytes(const char* key, size_t length)
{
    struct Record {
        const char* key;
        uint64_t bytes;
    };
    static const Record records[] = {
        {"accessors", sizeof(tinygltf::Accessor)}, {"animations", sizeof(tinygltf::Animation)},
        {"buffers", sizeof(tinygltf::Buffer)},     {"bufferViews", sizeof(tinygltf::BufferView)},
        {"cameras", sizeof(tinygltf::Camera)},     {"images", sizeof(tinygltf::Image)},
        {"materials", sizeof(tinygltf::Material)}, {"meshes", sizeof(tinygltf::Mesh)},
        {"nodes", sizeof(tinygltf::Node)},         {"samplers", sizeof(tinygltf::Sampler)},
        {"scenes", sizeof(tinygltf::Scene)},       {"skins", sizeof(tinygltf::Skin)},
        {"textures", sizeof(tinygltf::Texture)},
    };
    for (const Record& record : records) {
        if (std::strlen(record.key) == length && std::memcmp(record.key, key, length) == 0) {
            return GROWN_SLOTS * record.bytes + RECORD_HEAP_CHARGE;
        }
    }
    return 0;
}

bool KeyIs(const char* key, size_t length, const char* name)
{
    return std::strlen(name) == length && std::memcmp(key, name, length) == 0;
}

// What a pre-scan of JSON text found: its deepest nesting of arrays and objects, the memory
// tinygltf would take for it (charged as above), and the key of the container whose tinygltf
// records or Values cost the most.
// A buffer view as its JSON gives it; -1 where a field is missing (byteOffset defaults to 0).
struct ViewText {
    double buffer;
    double byteOffset;
    double byteLength;
};

struct JsonScan {
    int depth;
    uint64_t chargedBytes;
    std::string costliestKey;
    // The numbers the image views are checked with (ImageViewsFit): each buffer's byteLength, each
    // buffer view's fields, each image's bufferView (-1 where not given).
    std::vector<double> bufferLengths;
    std::vector<ViewText> views;
    std::vector<double> imageViews;
    // The elements of the top-level "nodes" array, and of every node's "children": in trees no
    // node is a child twice, so there are fewer children than nodes.
    uint64_t nodes;
    uint64_t children;
};

// Stores value at index of list, growing it with fill.
template <typename T>
T& Slot(std::vector<T>& list, uint64_t index, const T& fill)
{
    if (list.size() <= index) {
        list.resize(static_cast<size_t>(index) + 1, fill);
    }
    return list[static_cast<size_t>(index)];
}

// Keeps a number that is a field of an element of a top-level array: the fields ImageViewsFit
// checks. arrayKey is the top-level array's key, field the member's, index the element's.
void KeepViewField(JsonScan& scan, const std::string& arrayKey, const std::string& field, uint64_t index, double value)
{
    if (arrayKey == "buffers" && field == "byteLength") {
        Slot(scan.bufferLengths, index, -1.0) = value;
    } else if (arrayKey == "bufferViews") {
        ViewText& view = Slot(scan.views, index, ViewText{-1.0, 0.0, -1.0});
        if (field == "buffer") {
            view.buffer = value;
        } else if (field == "byteOffset") {
            view.byteOffset = value;
        } else if (field == "byteLength") {
            view.byteLength = value;
        }
    } else if (arrayKey == "images" && field == "bufferView") {
        Slot(scan.imageViews, index, -1.0) = value;
    }
}

// Whether every image in a buffer view lies inside its buffer. tinygltf hands an image's view to
// the image callback as &buffer.data[byteOffset] and byteLength without checking either against
// the buffer (whose data it has made exactly byteLength long), so this is checked on the text
// before tinygltf reads it. An index outside its list is left to tinygltf, which refuses it.
bool ImageViewsFit(const JsonScan& scan)
{
    for (double image : scan.imageViews) {
        if (image < 0.0 || image >= static_cast<double>(scan.views.size())) {
            continue;
        }
        const ViewText& view = scan.views[static_cast<size_t>(image)];
        if (view.buffer < 0.0 || view.buffer >= static_cast<double>(scan.bufferLengths.size())) {
            continue;
        }
        const double buffer = scan.bufferLengths[static_cast<size_t>(view.buffer)];
        if (buffer < 0.0) {
            continue;
        }
        // Doubles hold every length a file under 4 GB can have exactly; larger numbers only fail.
        if (!(view.byteOffset >= 0.0 && view.byteLength >= 0.0 && view.byteOffset <= buffer &&
              view.byteLength <= buffer - view.byteOffset)) {
            return false;
        }
    }
    return true;
}

// One pass over the text, strings passed over; text that is not JSON is scanned all the same
// (tinygltf refuses it later). Depth beyond JSON_DEPTH_LIMIT stops the scan.
JsonScan ScanJson(const char* text, size_t size)
{
    struct Container {
        bool object;
        bool extra;          // under "extras" or "extensions": its values become tinygltf Values
        uint64_t record;     // the tinygltf record each element becomes (top-level arrays)
        uint64_t recordTotal;
        const char* key;     // the key this container is the value of, in the text
        size_t keyLength;
        uint64_t values;     // values in it so far
        bool children;       // a node's "children"
    };
    std::vector<Container> open;
    JsonScan scan{0, 0, std::string(), {}, {}, {}, 0, 0};
    uint64_t costliest = 0;
    const char* key = nullptr;  // the last string read where a key may stand
    size_t keyLength = 0;
    bool expectKey = false;     // inside an object, before a member's ':'
    auto chargeValue = [&]() {
        if (open.empty()) {
            return;
        }
        Container& parent = open.back();
        ++parent.values;
        scan.children += parent.children ? 1 : 0;
        const uint64_t record = parent.record + (parent.extra ? EXTRA_VALUE_CHARGE : 0);
        scan.chargedBytes += (parent.object ? JSON_MEMBER_CHARGE : JSON_ELEMENT_CHARGE) + record;
        parent.recordTotal += record;
    };
    for (size_t i = 0; i < size; ++i) {
        const char c = text[i];
        if (c == '"') {
            const size_t start = i + 1;
            for (++i; i < size && text[i] != '"'; ++i) {
                i += text[i] == '\\' ? 1 : 0;
            }
            const size_t length = (i < size ? i : size) - start;
            scan.chargedBytes += JSON_STRING_CHARGE + length;
            if (expectKey) {
                key = text + start;
                keyLength = length;
            } else {
                chargeValue();
            }
        } else if (c == ':') {
            expectKey = false;
        } else if (c == ',') {
            expectKey = !open.empty() && open.back().object;
        } else if (c == '[' || c == '{') {
            const bool member = !open.empty() && open.back().object;
            const char* name = member ? key : nullptr;
            const size_t nameLength = member ? keyLength : 0;
            chargeValue();
            Container container{c == '{', false, 0, 0, name, nameLength, 0, false};
            container.children = c == '[' && open.size() == 3 && name != nullptr && KeyIs(name, nameLength, "children") &&
                                 open[1].key != nullptr && KeyIs(open[1].key, open[1].keyLength, "nodes");
            container.extra = (!open.empty() && open.back().extra) ||
                              (name != nullptr && (KeyIs(name, nameLength, "extras") || KeyIs(name, nameLength, "extensions")));
            if (c == '[' && name != nullptr && open.size() == 1) {
                container.record = RecordBytes(name, nameLength);
            } else if (c == '[' && name != nullptr && KeyIs(name, nameLength, "primitives")) {
                container.record = GROWN_SLOTS * sizeof(tinygltf::Primitive) + RECORD_HEAP_CHARGE;
            }
            scan.chargedBytes += JSON_CONTAINER_CHARGE;
            open.push_back(container);
            scan.depth = std::max(scan.depth, static_cast<int>(open.size()));
            if (scan.depth > JSON_DEPTH_LIMIT) {
                return scan;
            }
            expectKey = container.object;
        } else if (c == ']' || c == '}') {
            if (!open.empty()) {
                const Container& closed = open.back();
                if (open.size() == 2 && closed.key != nullptr && KeyIs(closed.key, closed.keyLength, "nodes")) {
                    scan.nodes = closed.values;
                }
                if (closed.recordTotal > costliest && closed.key != nullptr) {
                    costliest = closed.recordTotal;
                    scan.costliestKey.assign(closed.key, closed.keyLength);
                }
                open.pop_back();
            }
            expectKey = false;
        } else if (c != ' ' && c != '\t' && c != '\n' && c != '\r') {
            // a number, true, false or null: one value for its first character
            chargeValue();
            const size_t start = i;
            while (i + 1 < size && text[i + 1] != ',' && text[i + 1] != ']' && text[i + 1] != '}' && text[i + 1] != ' ' &&
                   text[i + 1] != '\n' && text[i + 1] != '\r' && text[i + 1] != '\t' && text[i + 1] != ':') {
                ++i;
            }
            // A field of an element of a top-level array: root object, array, element object.
            double value = 0.0;
            if (open.size() == 3 && open[2].object && !open[1].object && open[1].key != nullptr && key != nullptr &&
                i + 1 - start <= NUMBER_TEXT_LIMIT && ParseDoubleText(text + start, i + 1 - start, value)) {
                KeepViewField(scan, std::string(open[1].key, open[1].keyLength), std::string(key, keyLength),
                              open[1].values - 1, value);
            }
        }
    }
    return scan;
}

bool JsonFitsText(const JsonScan& scan, size_t textBytes)
{
    return scan.chargedBytes <= GLTF_JSON_BYTES_PER_BYTE * textBytes + MESH_BYTES_ALLOWANCE;
}

// What our file-system callbacks know: the model's folder, and why a buffer was not read. tinygltf
// is given no base folder, so the callbacks see the buffer's name as the file holds it (URI escapes
// decoded) and join it with the folder themselves: tinygltf's own join ("folder" + "/" + name)
// cannot stand a folder that ends in '\'.
struct FolderAccess {
    std::string folder;
    FileAccess access;   // of the last buffer refused, FILE_OPENED while none was
    std::string refused; // its name
};

void Refuse(FolderAccess& access, FileAccess why, const std::string& name)
{
    access.access = why;
    access.refused = name;
}

bool FileExistsInFolder(const std::string&, void*)
{
    return true; // ReadFileInFolder opens the file once and tells why it could not
}

std::string KeepPath(const std::string& path, void*)
{
    return path; // no "~" or environment expansion
}

// tinygltf decodes a buffer URI as a form would, '+' becoming a space; in a URI path '+' is itself.
// A name with spaces that is not there is looked for again with '+' for each space.
bool ReadFileInFolder(std::vector<unsigned char>* out, std::string* err, const std::string& name, void* user)
{
    FolderAccess& access = *static_cast<FolderAccess*>(user);
    std::string plus = name;
    std::replace(plus.begin(), plus.end(), ' ', '+');
    std::vector<char> data;
    FileAccess why = FILE_NOT_FOUND;
    for (const std::string* tried : std::initializer_list<const std::string*>{&name, &plus}) {
        std::string path;
        const CompanionJoin join = JoinCompanion(access.folder, *tried, &path);
        if (join != COMPANION_INSIDE) { // no folder (a model read from memory) names nothing outside it
            why = join == COMPANION_BAD_NAME && !access.folder.empty() ? FILE_DEVICE_NAME : FILE_OUTSIDE_FOLDER;
        }
        if (join == COMPANION_INSIDE && ReadFileInFolder(path.c_str(), access.folder, data, &why)) {
            out->assign(data.begin(), data.end());
            return true;
        }
        if (why != FILE_NOT_FOUND || plus == name) {
            break;
        }
    }
    Refuse(access, why, name);
    if (err != nullptr) {
        *err += "cannot read " + name + "\n";
    }
    return false;
}

// The failure of a buffer the model names, with its name: "glTF buffer not found: a.bin".
int BufferRefused(const FolderAccess& access, ModelRead& out)
{
    std::string bufferFailure;
    switch (access.access) {
    case FILE_OUTSIDE_FOLDER:
        return ReadRefused(out, "glTF buffer outside the model's folder");
    case FILE_NOT_FOUND:
        bufferFailure = "glTF buffer not found: ";
        break;
    case FILE_NOT_REGULAR:
        bufferFailure = "glTF buffer is not a regular file: ";
        break;
    case FILE_DEVICE_NAME:
        bufferFailure = "glTF buffer is a device name: ";
        break;
    default:
        bufferFailure = "glTF buffer cannot be read: ";
        break;
    }
    out.failureText = bufferFailure + access.refused;
    return 0;
}

bool RefuseWrite(std::string*, const std::string&, const std::vector<unsigned char>&, void*)
{
    return false;
}

// Keeps embedded image bytes (a data URI) undecoded: the texture is decoded when it is used. An
// image in a buffer view is left where it is (ImageViewsFit has checked it lies in its buffer)
// and FindTexture reads it through ViewBytes.
bool KeepImageBytes(tinygltf::Image* image, const int, std::string*, std::string*, int, int, const unsigned char* bytes,
                    int size, void*)
{
    if (image->bufferView < 0 && size > 0) {
        image->image.assign(bytes, bytes + size);
    }
    return true;
}

// An accessor's elements, checked once against its buffer view and buffer.
struct AccessorView {
    const unsigned char* base; // first element
    size_t stride;
    size_t count;
    int componentType;
    int components;
    bool normalized;
};

size_t ComponentBytes(int componentType)
{
    switch (componentType) {
    case TINYGLTF_COMPONENT_TYPE_BYTE:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
        return 1;
    case TINYGLTF_COMPONENT_TYPE_SHORT:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT:
        return 2;
    case TINYGLTF_COMPONENT_TYPE_INT:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT:
    case TINYGLTF_COMPONENT_TYPE_FLOAT:
        return 4;
    default:
        return 0;
    }
}

// The bytes of a buffer view, when it lies inside its buffer.
bool ViewBytes(const tinygltf::Model& model, int viewIndex, const unsigned char** bytes, size_t* length)
{
    if (viewIndex < 0 || static_cast<size_t>(viewIndex) >= model.bufferViews.size()) {
        return false;
    }
    const tinygltf::BufferView& view = model.bufferViews[static_cast<size_t>(viewIndex)];
    if (view.buffer < 0 || static_cast<size_t>(view.buffer) >= model.buffers.size()) {
        return false;
    }
    const std::vector<unsigned char>& data = model.buffers[static_cast<size_t>(view.buffer)].data;
    if (view.byteOffset > data.size() || view.byteLength > data.size() - view.byteOffset) {
        return false;
    }
    *bytes = data.data() + view.byteOffset;
    *length = view.byteLength;
    return true;
}

// A sparse accessor's substitutions written over its dense elements (elementBytes each, tightly
// packed in dense): count indices of an unsigned type, strictly inside the accessor, and count
// values of the accessor's own element type, each run inside its buffer view.
bool ApplySparse(const tinygltf::Model& model, const tinygltf::Accessor& accessor, size_t elementBytes,
                 std::vector<unsigned char>& dense)
{
    const auto& sparse = accessor.sparse;
    if (sparse.count < 0) {
        return false;
    }
    const size_t count = static_cast<size_t>(sparse.count);
    const size_t indexBytes = ComponentBytes(sparse.indices.componentType);
    if (sparse.indices.componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE
        && sparse.indices.componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT
        && sparse.indices.componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT) {
        return false;
    }
    const unsigned char* indexView = nullptr;
    const unsigned char* valueView = nullptr;
    size_t indexLength = 0, valueLength = 0;
    if (!ViewBytes(model, sparse.indices.bufferView, &indexView, &indexLength)
        || !ViewBytes(model, sparse.values.bufferView, &valueView, &valueLength)
        || sparse.indices.byteOffset < 0 || sparse.values.byteOffset < 0) {
        return false;
    }
    const size_t indexOffset = static_cast<size_t>(sparse.indices.byteOffset);
    const size_t valueOffset = static_cast<size_t>(sparse.values.byteOffset);
    if (indexOffset > indexLength || (indexLength - indexOffset) / indexBytes < count
        || valueOffset > valueLength || (valueLength - valueOffset) / elementBytes < count) {
        return false;
    }
    const size_t elements = dense.size() / elementBytes;
    for (size_t k = 0; k < count; ++k) {
        const unsigned char* p = indexView + indexOffset + k * indexBytes;
        const size_t index = indexBytes == 1 ? p[0] : indexBytes == 2 ? (size_t{p[0]} | size_t{p[1]} << 8) : LittleWord(p);
        if (index >= elements) {
            return false;
        }
        std::memcpy(dense.data() + index * elementBytes, valueView + valueOffset + k * elementBytes, elementBytes);
    }
    return true;
}

// The elements of an accessor, checked once against its buffer view and buffer. A sparse
// accessor's elements are made whole in dense (its base view's, or zeros without one, with the
// substitutions written over them), no larger than a mesh the input could hold (MeshFitsFile).
bool AccessorElements(const tinygltf::Model& model, int accessorIndex, int components, AccessorView& out,
                      std::vector<unsigned char>& dense, size_t inputBytes)
{
    if (accessorIndex < 0 || static_cast<size_t>(accessorIndex) >= model.accessors.size()) {
        return false;
    }
    const tinygltf::Accessor& accessor = model.accessors[static_cast<size_t>(accessorIndex)];
    const size_t componentBytes = ComponentBytes(accessor.componentType);
    if (tinygltf::GetNumComponentsInType(static_cast<uint32_t>(accessor.type)) != components || componentBytes == 0) {
        return false;
    }
    const size_t elementBytes = componentBytes * static_cast<size_t>(components);
    const bool sparse = accessor.sparse.isSparse;
    if (sparse && accessor.bufferView < 0) {
        if (!MeshFitsFile(accessor.count, 0, inputBytes)) {
            return false;
        }
        dense.assign(accessor.count * elementBytes, 0);
    } else {
        const unsigned char* bytes = nullptr;
        size_t length = 0;
        if (!ViewBytes(model, accessor.bufferView, &bytes, &length)) {
            return false;
        }
        const size_t viewStride = model.bufferViews[static_cast<size_t>(accessor.bufferView)].byteStride;
        const size_t stride = viewStride != 0 ? viewStride : elementBytes;
        if (stride < elementBytes || accessor.byteOffset > length) {
            return false;
        }
        const size_t room = length - accessor.byteOffset;
        if (accessor.count > 0 && (room < elementBytes || (room - elementBytes) / stride < accessor.count - 1)) {
            return false;
        }
        if (!sparse) {
            out = AccessorView{bytes + accessor.byteOffset, stride, accessor.count, accessor.componentType, components,
                               accessor.normalized};
            return true;
        }
        dense.resize(accessor.count * elementBytes); // inside the view, so no larger than the file
        for (size_t i = 0; i < accessor.count; ++i) {
            std::memcpy(dense.data() + i * elementBytes, bytes + accessor.byteOffset + i * stride, elementBytes);
        }
    }
    if (!ApplySparse(model, accessor, elementBytes, dense)) {
        return false;
    }
    out = AccessorView{dense.data(), elementBytes, accessor.count, accessor.componentType, components, accessor.normalized};
    return true;
}

// Component c of element i, as float; normalized integers scaled to 0..1 or -1..1.
double ComponentAt(const AccessorView& view, size_t i, int c)
{
    const unsigned char* p = view.base + i * view.stride + static_cast<size_t>(c) * ComponentBytes(view.componentType);
    switch (view.componentType) {
    case TINYGLTF_COMPONENT_TYPE_FLOAT: {
        const uint32_t bits = LittleWord(p);
        float value = 0.0f;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
        return view.normalized ? p[0] / 255.0 : p[0];
    case TINYGLTF_COMPONENT_TYPE_BYTE: {
        const double value = static_cast<int8_t>(p[0]);
        return view.normalized ? std::fmax(value / 127.0, -1.0) : value;
    }
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
        const double value = uint32_t{p[0]} | uint32_t{p[1]} << 8;
        return view.normalized ? value / 65535.0 : value;
    }
    case TINYGLTF_COMPONENT_TYPE_SHORT: {
        const double value = static_cast<int16_t>(uint32_t{p[0]} | uint32_t{p[1]} << 8);
        return view.normalized ? std::fmax(value / 32767.0, -1.0) : value;
    }
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT:
        return LittleWord(p);
    default:
        return static_cast<int32_t>(LittleWord(p));
    }
}

NodeMatrix Multiply(const NodeMatrix& a, const NodeMatrix& b)
{
    NodeMatrix r{};
    for (int col = 0; col < 4; ++col) {
        for (int row = 0; row < 4; ++row) {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k) {
                sum += a.m[k * 4 + row] * b.m[col * 4 + k];
            }
            r.m[col * 4 + row] = sum;
        }
    }
    return r;
}

// The node's own transform: its matrix, or translation x rotation x scale.
NodeMatrix LocalTransform(const tinygltf::Node& node)
{
    if (node.matrix.size() == 16) {
        NodeMatrix m{};
        for (int i = 0; i < 16; ++i) {
            m.m[i] = node.matrix[static_cast<size_t>(i)];
        }
        return m;
    }
    NodeMatrix m = IDENTITY;
    if (node.rotation.size() == 4) {
        const double x = node.rotation[0], y = node.rotation[1], z = node.rotation[2], w = node.rotation[3];
        m.m[0] = 1 - 2 * (y * y + z * z);
        m.m[1] = 2 * (x * y + z * w);
        m.m[2] = 2 * (x * z - y * w);
        m.m[4] = 2 * (x * y - z * w);
        m.m[5] = 1 - 2 * (x * x + z * z);
        m.m[6] = 2 * (y * z + x * w);
        m.m[8] = 2 * (x * z + y * w);
        m.m[9] = 2 * (y * z - x * w);
        m.m[10] = 1 - 2 * (x * x + y * y);
    }
    if (node.scale.size() == 3) {
        for (int row = 0; row < 3; ++row) {
            for (int col = 0; col < 3; ++col) {
                m.m[col * 4 + row] *= node.scale[static_cast<size_t>(col)];
            }
        }
    }
    if (node.translation.size() == 3) {
        m.m[12] = node.translation[0];
        m.m[13] = node.translation[1];
        m.m[14] = node.translation[2];
    }
    return m;
}

// The 3 x 3 part's cofactor matrix times the sign of its determinant: the inverse transpose times
// |determinant|, which turns normals (made unit length after) the way the transform turns the
// surface. Without the sign a mirroring node's normals would point into its mesh.
void NormalMatrix(const NodeMatrix& t, double n[9], double* determinant)
{
    const double a = t.m[0], b = t.m[4], c = t.m[8];
    const double d = t.m[1], e = t.m[5], f = t.m[9];
    const double g = t.m[2], h = t.m[6], i = t.m[10];
    // rows of the cofactor matrix, applied as n * (x, y, z)
    n[0] = e * i - f * h; n[1] = f * g - d * i; n[2] = d * h - e * g;
    n[3] = c * h - b * i; n[4] = a * i - c * g; n[5] = b * g - a * h;
    n[6] = b * f - c * e; n[7] = c * d - a * f; n[8] = a * e - b * d;
    *determinant = a * n[0] + b * n[1] + c * n[2];
    if (*determinant < 0.0) {
        for (int k = 0; k < 9; ++k) {
            n[k] = -n[k];
        }
    }
}

struct GltfRead {
    const tinygltf::Model* model;
    MeshBuild build;
    int textureMaterial; // the first drawn material with a base-colour texture, -1 none
    bool everyNormalGiven;
    bool anyTexCoords; // a drawn primitive gave texture coordinates
    bool anyColor; // build.vertexColors holds one colour per vertex (white where a primitive has none)
    size_t inputBytes; // the file and its buffers: a node tree that repeats a mesh many times
                       // must not outgrow them (MeshFitsFile)
};

bool DrawnMode(int mode)
{
    return mode == MODE_TRIANGLES || mode == MODE_TRIANGLE_STRIP || mode == MODE_TRIANGLE_FAN;
}

// The triangles of a primitive of n corners.
size_t TriangleCount(int mode, size_t n)
{
    return mode == MODE_TRIANGLES ? n / 3 : (n >= 3 ? n - 2 : 0);
}

// The file corners of triangle k of a primitive of n vertices, per mode; false when there is none.
bool TriangleCorners(int mode, size_t k, size_t n, size_t corners[3])
{
    if (mode == MODE_TRIANGLES) {
        if (k >= n / 3) {
            return false;
        }
        corners[0] = 3 * k;
        corners[1] = 3 * k + 1;
        corners[2] = 3 * k + 2;
        return true;
    }
    if (n < 3 || k >= n - 2) {
        return false;
    }
    if (mode == MODE_TRIANGLE_STRIP) {
        corners[0] = k;
        corners[1] = k + 1 + k % 2;
        corners[2] = k + 2 - k % 2;
    } else {
        corners[0] = k + 1;
        corners[1] = k + 2;
        corners[2] = 0;
    }
    return true;
}

// COLOR_0 (RGBA or RGB; floats, or normalized unsigned bytes or shorts) for the count vertices the
// primitive has just added; white when it has none and an earlier primitive had colours. An
// accessor that is not a colour or is shorter than the positions is passed over.
void AddColors(GltfRead& read, const tinygltf::Primitive& primitive, size_t count)
{
    const auto color = primitive.attributes.find("COLOR_0");
    std::vector<unsigned char> dense;
    AccessorView colors{};
    int components = 0;
    if (color != primitive.attributes.end()) {
        for (int c : {4, 3}) {
            if (AccessorElements(*read.model, color->second, c, colors, dense, read.inputBytes) && colors.count >= count) {
                components = c;
                break;
            }
        }
    }
    if (components == 0 && !read.anyColor) {
        return;
    }
    if (!read.anyColor) {
        read.build.vertexColors.assign(read.build.vertices.size() - count, WHITE_VERTEX);
        read.anyColor = true;
    }
    for (size_t i = 0; i < count; ++i) {
        if (components == 0) {
            read.build.vertexColors.push_back(WHITE_VERTEX);
            continue;
        }
        read.build.vertexColors.push_back(VertexColor{ChannelFromUnit(ComponentAt(colors, i, 0)), ChannelFromUnit(ComponentAt(colors, i, 1)),
                                                      ChannelFromUnit(ComponentAt(colors, i, 2)),
                                                      components == 4 ? ChannelFromUnit(ComponentAt(colors, i, 3)) : uint8_t{255}});
    }
}

// The normals (turned by normalMatrix, made unit length) and texture coordinates (v flipped) of
// a drawn primitive's count vertices from base on, into the build's per-vertex arrays; zero where
// the primitive, or an earlier one that draws nothing, has none. ReadGltf drops either array when
// no drawn primitive gave it.
void AddVertexData(GltfRead& read, const AccessorView& normals, bool hasNormals, const double normalMatrix[9],
                   const AccessorView& texCoords, bool hasTexCoords, size_t base, size_t count)
{
    MeshBuild& build = read.build;
    build.vertexNormals.resize(base, Vec3{0.0f, 0.0f, 0.0f});
    build.vertexTexCoords.resize(base, TexCoord{0.0f, 0.0f});
    for (size_t v = 0; v < count; ++v) {
        Vec3 normal{0.0f, 0.0f, 0.0f};
        if (hasNormals) {
            const double nx = ComponentAt(normals, v, 0), ny = ComponentAt(normals, v, 1), nz = ComponentAt(normals, v, 2);
            const double* n = normalMatrix;
            double wx = n[0] * nx + n[1] * ny + n[2] * nz;
            double wy = n[3] * nx + n[4] * ny + n[5] * nz;
            double wz = n[6] * nx + n[7] * ny + n[8] * nz;
            const double length = std::sqrt(wx * wx + wy * wy + wz * wz);
            if (length > 0.0) {
                wx /= length, wy /= length, wz /= length;
            }
            normal = FromYUp(static_cast<float>(wx), static_cast<float>(wy), static_cast<float>(wz));
        }
        build.vertexNormals.push_back(normal);
        build.vertexTexCoords.push_back(hasTexCoords ? TexCoord{static_cast<float>(ComponentAt(texCoords, v, 0)),
                                                                static_cast<float>(1.0 - ComponentAt(texCoords, v, 1))}
                                                     : TexCoord{0.0f, 0.0f});
    }
    read.anyTexCoords = read.anyTexCoords || hasTexCoords;
}

// NORMAL of a POINTS primitive, turned by the node's normal matrix, as unit model-space normals
// that light its points. The loader keeps them only when every vertex of the model has one (a
// point cloud of POINTS primitives that all give normals), which the counts decide: a primitive
// without normals adds none.
void AddPointNormals(GltfRead& read, const AccessorView& normals, size_t count, const double normalMatrix[9])
{
    const double* n = normalMatrix;
    for (size_t i = 0; i < count; ++i) {
        const double nx = ComponentAt(normals, i, 0), ny = ComponentAt(normals, i, 1), nz = ComponentAt(normals, i, 2);
        double wx = n[0] * nx + n[1] * ny + n[2] * nz;
        double wy = n[3] * nx + n[4] * ny + n[5] * nz;
        double wz = n[6] * nx + n[7] * ny + n[8] * nz;
        const double length = std::sqrt(wx * wx + wy * wy + wz * wz);
        if (length != 0.0) {
            wx /= length, wy /= length, wz /= length;
        }
        read.build.pointNormals.push_back(FromYUp(static_cast<float>(wx), static_cast<float>(wy), static_cast<float>(wz)));
    }
}

const char* AddPrimitive(GltfRead& read, const tinygltf::Primitive& primitive, const NodeMatrix& transform)
{
    const tinygltf::Model& model = *read.model;
    const auto position = primitive.attributes.find("POSITION");
    if (position == primitive.attributes.end()) {
        return nullptr; // nothing to draw
    }
    // Where sparse accessors are made whole; they live as long as the views.
    std::vector<unsigned char> densePositions, denseNormals, denseTexCoords, denseIndices;
    AccessorView positions{};
    if (!AccessorElements(model, position->second, 3, positions, densePositions, read.inputBytes)
        || positions.componentType != TINYGLTF_COMPONENT_TYPE_FLOAT) {
        return "glTF POSITION accessor outside its buffer or not three floats";
    }
    AccessorView normals{};
    const auto normal = primitive.attributes.find("NORMAL");
    const bool hasNormals = normal != primitive.attributes.end() && AccessorElements(model, normal->second, 3, normals, denseNormals, read.inputBytes) &&
                            normals.count >= positions.count;
    AccessorView texCoords{};
    const auto texCoord = primitive.attributes.find("TEXCOORD_0");
    const bool hasTexCoords = texCoord != primitive.attributes.end() &&
                              AccessorElements(model, texCoord->second, 2, texCoords, denseTexCoords, read.inputBytes)
                              && texCoords.count >= positions.count;
    AccessorView indices{};
    const bool indexed = primitive.indices >= 0;
    if (indexed && (!AccessorElements(model, primitive.indices, 1, indices, denseIndices, read.inputBytes) ||
                    indices.componentType == TINYGLTF_COMPONENT_TYPE_FLOAT)) {
        return "glTF index accessor outside its buffer";
    }

    const size_t drawnTriangles = DrawnMode(primitive.mode) ? TriangleCount(primitive.mode, indexed ? indices.count : positions.count) : 0;
    if (!MeshFitsFile(read.build.vertices.size() + positions.count, read.build.triangles.size() + drawnTriangles, read.inputBytes)) {
        return "glTF node hierarchy repeats its meshes more than the file could hold";
    }

    double normalMatrix[9];
    double determinant = 0.0;
    NormalMatrix(transform, normalMatrix, &determinant);
    const size_t base = read.build.vertices.size();
    const double* t = transform.m;
    for (size_t i = 0; i < positions.count; ++i) {
        const double x = ComponentAt(positions, i, 0), y = ComponentAt(positions, i, 1), z = ComponentAt(positions, i, 2);
        read.build.vertices.push_back(ModelVertex(FromYUp(static_cast<float>(t[0] * x + t[4] * y + t[8] * z + t[12]),
                                                          static_cast<float>(t[1] * x + t[5] * y + t[9] * z + t[13]),
                                                          static_cast<float>(t[2] * x + t[6] * y + t[10] * z + t[14]))));
    }
    AddColors(read, primitive, positions.count);
    if (primitive.mode == MODE_POINTS && hasNormals) {
        AddPointNormals(read, normals, positions.count, normalMatrix);
    }
    if (!DrawnMode(primitive.mode)) {
        return nullptr; // points and lines: their vertices count, they draw no face
    }

    if (primitive.material >= 0 && read.textureMaterial < 0 && static_cast<size_t>(primitive.material) < model.materials.size() &&
        model.materials[static_cast<size_t>(primitive.material)].pbrMetallicRoughness.baseColorTexture.index >= 0) {
        read.textureMaterial = primitive.material;
    }
    read.everyNormalGiven = read.everyNormalGiven && hasNormals;
    AddVertexData(read, normals, hasNormals, normalMatrix, texCoords, hasTexCoords, base, positions.count);
    // A mirroring transform turns the winding over; its triangles' corners are swapped back.
    const bool mirrored = determinant < 0.0;
    const size_t cornerCount = indexed ? indices.count : positions.count;
    size_t fileCorners[3];
    for (size_t k = 0; TriangleCorners(primitive.mode, k, cornerCount, fileCorners); ++k) {
        if (mirrored) {
            std::swap(fileCorners[1], fileCorners[2]);
        }
        FaceCorners& triangle = read.build.triangles.emplace_back();
        for (int fileCorner = 0; fileCorner < 3; ++fileCorner) {
            const double local = indexed ? ComponentAt(indices, fileCorners[fileCorner], 0) : static_cast<double>(fileCorners[fileCorner]);
            const bool inside = local >= 0.0 && local < static_cast<double>(positions.count);
            triangle.vertex[FACE_CORNER_OF_FILE_CORNER[fileCorner]] = inside ? static_cast<int32_t>(base + static_cast<size_t>(local)) : -1;
        }
    }
    return nullptr;
}

// Checks that the nodes form trees, as glTF requires: every child index inside the node list, no
// node the child of two parents (or listed twice by one), no cycle, and no scene root that is
// also a child. A node reached twice would be drawn twice, so a small file could name one node
// millions of times; exporters write trees, and a file that is not one is refused with what is
// wrong. Takes memory in proportion to the node list only.
const char* CheckNodeTrees(const tinygltf::Model& model, const std::vector<int>& roots)
{
    const size_t count = model.nodes.size();
    constexpr size_t NO_PARENT = SIZE_MAX;
    std::vector<size_t> parentOf(count, NO_PARENT);
    for (size_t parent = 0; parent < count; ++parent) {
        for (int child : model.nodes[parent].children) {
            if (child < 0 || static_cast<size_t>(child) >= count) {
                return "glTF node index outside the node list";
            }
            if (parentOf[static_cast<size_t>(child)] != NO_PARENT) {
                return parentOf[static_cast<size_t>(child)] == parent ? "glTF node listed twice among its parent's children"
                                                                      : "glTF node with two parents";
            }
            parentOf[static_cast<size_t>(child)] = parent;
        }
    }
    // Each node has one parent at most, so following parents from a node either ends or comes
    // back round: a cycle. A chain is followed until it meets a node an earlier chain resolved.
    std::vector<size_t> chainOf(count, 0);
    for (size_t start = 0; start < count; ++start) {
        size_t node = start;
        while (node != NO_PARENT && chainOf[node] == 0) {
            chainOf[node] = start + 1;
            node = parentOf[node];
        }
        if (node != NO_PARENT && chainOf[node] == start + 1) {
            return "glTF node hierarchy with a cycle";
        }
    }
    std::vector<bool> isRoot(count, false);
    for (int root : roots) {
        if (root < 0 || static_cast<size_t>(root) >= count) {
            return "glTF node index outside the node list";
        }
        if (parentOf[static_cast<size_t>(root)] != NO_PARENT) {
            return "glTF scene root that is also a child node";
        }
        if (isRoot[static_cast<size_t>(root)]) {
            return "glTF scene lists a node twice";
        }
        isRoot[static_cast<size_t>(root)] = true;
    }
    return nullptr;
}

// Walks the node trees from the given roots (checked by CheckNodeTrees: each node is visited
// once), parents' transforms applied to their children.
const char* AddNodes(GltfRead& read, const std::vector<int>& roots)
{
    const tinygltf::Model& model = *read.model;
    if (const char* failure = CheckNodeTrees(model, roots)) {
        return failure;
    }
    struct Visit {
        int node;
        NodeMatrix parent;
    };
    std::vector<Visit> pending;
    for (auto it = roots.rbegin(); it != roots.rend(); ++it) {
        pending.push_back(Visit{*it, IDENTITY});
    }
    while (!pending.empty()) {
        const Visit visit = pending.back();
        pending.pop_back();
        const tinygltf::Node& node = model.nodes[static_cast<size_t>(visit.node)];
        const NodeMatrix transform = Multiply(visit.parent, LocalTransform(node));
        if (node.mesh >= 0) {
            if (static_cast<size_t>(node.mesh) >= model.meshes.size()) {
                return "glTF mesh index outside the mesh list";
            }
            for (const tinygltf::Primitive& primitive : model.meshes[static_cast<size_t>(node.mesh)].primitives) {
                if (const char* failure = AddPrimitive(read, primitive, transform)) {
                    return failure;
                }
            }
        }
        for (auto child = node.children.rbegin(); child != node.children.rend(); ++child) {
            pending.push_back(Visit{*child, transform});
        }
    }
    return nullptr;
}

// The roots of the default scene; scenes[0] when none is named; without scenes, every node that
// is no node's child.
std::vector<int> SceneRoots(const tinygltf::Model& model)
{
    if (!model.scenes.empty()) {
        const size_t scene = model.defaultScene >= 0 && static_cast<size_t>(model.defaultScene) < model.scenes.size()
                                 ? static_cast<size_t>(model.defaultScene) : 0;
        return model.scenes[scene].nodes;
    }
    std::vector<bool> isChild(model.nodes.size(), false);
    for (const tinygltf::Node& node : model.nodes) {
        for (int child : node.children) {
            if (child >= 0 && static_cast<size_t>(child) < isChild.size()) {
                isChild[static_cast<size_t>(child)] = true;
            }
        }
    }
    std::vector<int> roots;
    for (size_t i = 0; i < isChild.size(); ++i) {
        if (!isChild[i]) {
            roots.push_back(static_cast<int>(i));
        }
    }
    return roots;
}

// The base-colour texture of the material: a file path inside the folder, or the image's bytes.
void FindTexture(const tinygltf::Model& model, int material, const std::string& folder, std::string& file,
                 std::vector<uint8_t>& bytes)
{
    if (material < 0) {
        return;
    }
    const int textureIndex = model.materials[static_cast<size_t>(material)].pbrMetallicRoughness.baseColorTexture.index;
    if (textureIndex < 0 || static_cast<size_t>(textureIndex) >= model.textures.size()) {
        return;
    }
    const int source = model.textures[static_cast<size_t>(textureIndex)].source;
    if (source < 0 || static_cast<size_t>(source) >= model.images.size()) {
        return;
    }
    const tinygltf::Image& image = model.images[static_cast<size_t>(source)];
    const unsigned char* viewBytes = nullptr;
    size_t length = 0;
    if (image.bufferView >= 0) {
        if (ViewBytes(model, image.bufferView, &viewBytes, &length)) {
            bytes.assign(viewBytes, viewBytes + length);
        }
    } else if (!image.image.empty()) {
        bytes.assign(image.image.begin(), image.image.end());
    } else if (std::string name; !image.uri.empty() && (!DecodeUriEscapes(image.uri, &name) ||
                                                         JoinCompanion(folder, name, &file) != COMPANION_INSIDE)) {
        file.clear();
    }
}

int ReadGltf(const char* data, size_t size, const std::string& folder, LoadProgress* progress, ModelRead& out)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    const bool binary = size >= 4 && std::memcmp(data, "glTF", 4) == 0;
    if (binary && size >= GLB_HEADER_BYTES && LittleWord(bytes + 4) != GLB_VERSION) {
        out.failureText = "GLB version " + std::to_string(LittleWord(bytes + 4)) + "; version 2 is read";
        return 0;
    }
    if (binary && !GlbChunksFit(bytes, size)) {
        return ReadRefused(out, "glb chunk lengths do not fit the file");
    }
    if (size > UINT32_MAX) {
        return ReadRefused(out, "glTF file of 4 GB or more");
    }
    const char* jsonText = binary ? data + GLB_HEADER_BYTES + GLB_CHUNK_HEADER_BYTES : data;
    const size_t jsonLength = binary ? LittleWord(bytes + 12) : size;
    const JsonScan scan = ScanJson(jsonText, jsonLength);
    if (scan.depth > JSON_DEPTH_LIMIT) {
        return ReadRefused(out, "glTF JSON nested too deeply");
    }
    if (!JsonFitsText(scan, jsonLength)) {
        out.failureText = "glTF JSON with more " + (scan.costliestKey.empty() ? std::string("elements") : scan.costliestKey) +
                          " than a file of its size could hold";
        return 0;
    }
    if (scan.children > scan.nodes) {
        return ReadRefused(out, "glTF nodes name more children than there are nodes");
    }
    if (!ImageViewsFit(scan)) {
        return ReadRefused(out, "glTF image buffer view outside its buffer");
    }
    GltfRead read{};
    std::string textureFile;
    std::vector<uint8_t> textureBytes;
    try {
        tinygltf::Model model;
        tinygltf::TinyGLTF loader;
        FolderAccess access{folder, FILE_OPENED, std::string()};
        loader.SetFsCallbacks(tinygltf::FsCallbacks{FileExistsInFolder, KeepPath, ReadFileInFolder, RefuseWrite, &access});
        loader.SetImageLoader(KeepImageBytes, nullptr);
        std::string err;
        std::string warn;
        const bool loaded = binary ? loader.LoadBinaryFromMemory(&model, &err, &warn, bytes, static_cast<unsigned int>(size), "")
                                   : loader.LoadASCIIFromString(&model, &err, &warn, data, static_cast<unsigned int>(size), "");
        if (!loaded) {
            return access.access == FILE_OPENED ? ReadRefused(out, "glTF file tinygltf cannot read") : BufferRefused(access, out);
        }
        if (!ReportParsed(progress, size)) { // tinygltf reads the file in one call: reported when it returns
            return ReadRefused(out, READ_CANCELLED);
        }
        size_t bufferBytes = size;
        for (const tinygltf::Buffer& buffer : model.buffers) {
            bufferBytes += buffer.data.size();
        }
        read.model = &model;
        read.textureMaterial = -1;
        read.everyNormalGiven = true;
        read.anyTexCoords = false;
        read.anyColor = false;
        read.inputBytes = bufferBytes;
        if (const char* failure = AddNodes(read, SceneRoots(model))) {
            return ReadRefused(out, failure);
        }
        MeshBuild& build = read.build;
        if (build.triangles.empty() || !read.everyNormalGiven) {
            std::vector<Vec3>().swap(build.vertexNormals);
        } else {
            build.vertexNormals.resize(build.vertices.size(), Vec3{0.0f, 0.0f, 0.0f});
        }
        if (build.triangles.empty() || !read.anyTexCoords) {
            std::vector<TexCoord>().swap(build.vertexTexCoords);
        } else {
            build.vertexTexCoords.resize(build.vertices.size(), TexCoord{0.0f, 0.0f});
        }
        FindTexture(model, read.textureMaterial, folder, textureFile, textureBytes);
    } catch (const std::bad_alloc&) {
        return ReadRefused(out, "not enough memory for the model");
    } catch (const std::exception&) {
        return ReadRefused(out, "glTF file tinygltf cannot read");
    }
    if (FinishRead(read.build, out) == 0) {
        return 0;
    }
    out.textureFile.swap(textureFile);
    out.textureBytes.swap(textureBytes);
    return 1;
}

} // namespace

int ReadGltfModel(ModelInput& input, ModelRead& out)
{
    const int result = ReadGltf(input.bytes.data(), input.bytes.size(), input.folder, input.progress, out);
    ReleaseBytes(&input.bytes);
    return result;
}
