/*
 * Finds and reads a 3MF package's model part. The root relationships entry is read and parsed, and
 * the first relationship whose Type is the 3D model URI gives the part name. That entry is then
 * inflated under a limit scaled by the package's size, the package bytes are released, and the
 * text goes to ReadModelText. A failed lookup or running out of memory becomes a refusal that
 * carries the reason.
 */
#include "formats/threemf_reader.h"

#include "formats/reader_support.h"
#include "formats/threemf_model.h"
#include "formats/xml_document.h"
#include "formats/zip_package.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

constexpr char ROOT_RELATIONSHIPS[] = "_rels/.rels";
constexpr char MODEL_RELATIONSHIP[] = "http://schemas.microsoft.com/3dmanufacturing/2013/01/3dmodel";
// The relationships part is a few hundred bytes; more is not a relationships part.
constexpr uint64_t RELATIONSHIPS_BYTES_LIMIT = 1u << 20;
constexpr uint64_t RELATIONSHIPS_TREE_BYTES = 64u << 20;

bool SameText(const char* a, size_t aLength, const char* b)
{
    // Exact, case-sensitive match: a value that only starts with b, or differs from it in length,
    // does not count.
    return aLength == std::strlen(b) && std::memcmp(a, b, aLength) == 0;
}

int HexDigit(char c)
{
    // Returns -1 for anything but an ASCII hex digit, so PartName copies a '%' that is not
    // followed by two hex digits as written.
    return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}

// A relationship's target as a zip entry name: the leading '/' dropped and %XX escapes decoded
// (package part names are URIs). Only ever compared with the package's entry names.
std::string PartName(const char* target, size_t length)
{
    std::string name;
    size_t i = length > 0 && target[0] == '/' ? 1 : 0;
    for (; i < length; ++i) {
        // The i + 2 < length test keeps both digits inside the target. For example,
        // "/3D/a%20b.model" becomes "3D/a b.model", while a trailing "%4" is copied unchanged.
        if (target[i] == '%' && i + 2 < length && HexDigit(target[i + 1]) >= 0 && HexDigit(target[i + 2]) >= 0) {
            name.push_back(static_cast<char>(HexDigit(target[i + 1]) * 16 + HexDigit(target[i + 2])));
            i += 2;
        } else {
            name.push_back(target[i]);
        }
    }
    return name;
}

// The named entry's text; false with *failure set when it is missing (missing) or unreadable.
bool ReadPart(const std::vector<char>& archive, const std::string& name, uint64_t sizeLimit, std::vector<char>& text,
              const char* missing, const char** failure)
{
    ZipEntry entry{};
    const int found = FindZipEntry(archive.data(), archive.size(), name.data(), name.size(), entry, failure);
    // Only 0 means the entry is absent. A result of -1 means the archive itself could not be read,
    // and FindZipEntry has already set *failure.
    if (found == 0) {
        *failure = missing;
    }
    return found == 1 && ReadZipEntry(archive.data(), archive.size(), entry, sizeLimit, text, failure);
}

// The model part the package's root relationships name.
bool FindModelPart(const std::vector<char>& archive, std::string& modelPart, const char** failure)
{
    std::vector<char> text;
    if (!ReadPart(archive, ROOT_RELATIONSHIPS, RELATIONSHIPS_BYTES_LIMIT, text,
                  "3MF package without its relationships part (_rels/.rels)", failure)) {
        return false;
    }
    XmlDocument document;
    if (!ParseXml(text, RELATIONSHIPS_TREE_BYTES, document, failure)) {
        return false;
    }
    const XmlNode* root = XmlRoot(document);
    // Every child of the root element is treated as a relationship, whatever its name. The first
    // one whose Type matches wins, and later ones are ignored.
    for (const XmlNode* node = root != nullptr ? root->first_node() : nullptr; node != nullptr; node = node->next_sibling()) {
        const XmlAttribute* type = node->first_attribute("Type");
        const XmlAttribute* target = node->first_attribute("Target");
        if (type != nullptr && target != nullptr && SameText(type->value(), type->value_size(), MODEL_RELATIONSHIP)) {
            modelPart = PartName(target->value(), target->value_size());
            return true;
        }
    }
    *failure = "3MF package whose relationships name no 3D model part";
    return false;
}

} // namespace

int ReadThreeMfModel(ModelInput& input, ModelRead& read)
{
    const uint64_t fileBytes = input.bytes.size();
    std::vector<char> text;
    // The try covers the allocations of both lookups. text is declared outside it because it must
    // survive until ReadModelText.
    try {
        std::string modelPart;
        const char* failure = "";
        if (!FindModelPart(input.bytes, modelPart, &failure) ||
            !ReadPart(input.bytes, modelPart, ModelTextLimit(fileBytes), text, "3MF model part missing from its package",
                      &failure)) {
            return ReadRefused(read, failure);
        }
    } catch (const std::bad_alloc&) {
        return ReadRefused(read, "not enough memory for the model");
    }
    // fileBytes was read before this point because the package bytes are freed here. Only the
    // model text, a separate buffer, is needed from now on.
    ReleaseBytes(&input.bytes);
    return ReadModelText(text, fileBytes, read);
}
