/*
 * Guards rapidxml against text that is too deep or too large. ScanXml makes one pass that counts
 * '<' and '=' for an upper bound on node and attribute memory and tracks the nesting depth of
 * start tags. ParseXml refuses the text before parsing when either count is over its limit. The
 * parsed document is owned by XmlDocument, but its names and values point into the caller's text.
 * XmlRoot and LocalNameIs are what readers use to walk the result.
 */
#include "formats/xml_document.h"

#include <cstring>
#include <new>

namespace {

// Elements and attributes only: no text nodes or element values, and no entity translation (an
// attribute keeps "&amp;" as written; 3MF numbers, colours and ids never hold one).
constexpr int XML_PARSE_FLAGS = rapidxml::parse_no_data_nodes | rapidxml::parse_no_element_values |
                                rapidxml::parse_no_entity_translation;

bool StartsWith(const char* text, size_t size, size_t at, const char* prefix)
{
    const size_t length = std::strlen(prefix);
    return size - at >= length && std::memcmp(text + at, prefix, length) == 0;
}

// The index after the first end after at, or size when there is none.
size_t After(const char* text, size_t size, size_t at, const char* end)
{
    const size_t length = std::strlen(end);
    // An unterminated comment, CDATA section or declaration consumes the rest of the text, and the
    // scan stops there.
    for (size_t i = at; i + length <= size; ++i) {
        if (std::memcmp(text + i, end, length) == 0) {
            return i + length;
        }
    }
    return size;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// From an element's '<' to after its '>': a quoted value after '=' may hold '>', as rapidxml
// reads it. Sets *empty for an element closed in its tag ("/>").
size_t AfterTag(const char* text, size_t size, size_t at, bool* empty)
{
    size_t i = at + 1;
    // Only a quote right after '=' (past blanks) opens a quoted value. So "<a b='x>y'>" ends at
    // its last '>', not at the one inside the quotes.
    while (i < size && text[i] != '>') {
        if (text[i] == '=') {
            ++i;
            while (i < size && IsBlank(text[i])) {
                ++i;
            }
            if (i < size && (text[i] == '"' || text[i] == '\'')) {
                const char quote = text[i++];
                while (i < size && text[i] != quote) {
                    ++i;
                }
            }
            // When '=' is followed straight by '>', the loop stops here, because the ++i below
            // would step over the tag's end.
            if (i < size && text[i] == '>') {
                break;
            }
        }
        ++i;
    }
    *empty = i < size && text[i - 1] == '/';
    return i < size ? i + 1 : size;
}

} // namespace

XmlShape ScanXml(const char* text, size_t size)
{
    uint64_t opens = 0;
    uint64_t equals = 0;
    // Every '<' and '=' is counted, including those in comments, closing tags and quoted values,
    // so the bound can only overstate the tree. For example, "<a b='1'/>" counts one node and one
    // attribute, plus the pool block.
    for (size_t i = 0; i < size; ++i) {
        opens += text[i] == '<' ? 1 : 0;
        equals += text[i] == '=' ? 1 : 0;
    }
    // rapidxml takes its memory in blocks of 64 KiB beside the document's own.
    XmlShape shape{opens * sizeof(XmlNode) + equals * sizeof(XmlAttribute) + RAPIDXML_DYNAMIC_POOL_SIZE, 0};
    int depth = 0;
    size_t i = 0;
    while (i < size) {
        if (text[i] != '<') {
            ++i;
        } else if (StartsWith(text, size, i, "<!--")) {
            i = After(text, size, i + 4, "-->");
        } else if (StartsWith(text, size, i, "<![CDATA[")) {
            i = After(text, size, i + 9, "]]>");
        } else if (StartsWith(text, size, i, "<?")) {
            i = After(text, size, i + 2, "?>");
        } else if (StartsWith(text, size, i, "<!")) {
            i = After(text, size, i + 2, ">");
        } else if (StartsWith(text, size, i, "</")) {
            // Depth is floored at zero, so stray closing tags cannot push it negative. For
            // example, "<a><b/></a>" reaches depth 1, because the self-closed <b/> adds nothing.
            depth = depth > 0 ? depth - 1 : 0;
            i = After(text, size, i + 2, ">");
        } else {
            bool empty = false;
            i = AfterTag(text, size, i, &empty);
            if (!empty) {
                ++depth;
                shape.depth = depth > shape.depth ? depth : shape.depth;
            }
        }
    }
    return shape;
}

bool ParseXml(std::vector<char>& text, uint64_t treeBudget, XmlDocument& document, const char** failure)
{
    // rapidxml stops at the zero byte, so the scan is given size - 1 bytes and leaves it out.
    if (text.empty() || text.back() != '\0') {
        *failure = "XML text without its end";
        return false;
    }
    const XmlShape shape = ScanXml(text.data(), text.size() - 1);
    if (shape.depth > XML_DEPTH_LIMIT) {
        *failure = "XML nested deeper than 64 levels";
        return false;
    }
    if (shape.treeBytes > treeBudget) {
        *failure = "XML with more elements than a file of its size could hold";
        return false;
    }
    // On either failure the document is reset, so XmlRoot returns null rather than a half-built
    // tree.
    try {
        document.document.reset(new rapidxml::xml_document<char>());
        document.document->parse<XML_PARSE_FLAGS>(text.data());
    } catch (const rapidxml::parse_error&) {
        document.document.reset();
        *failure = "XML that is not well-formed";
        return false;
    } catch (const std::bad_alloc&) {
        document.document.reset();
        *failure = "not enough memory for the model";
        return false;
    }
    return true;
}

const XmlNode* XmlRoot(const XmlDocument& document)
{
    return document.document != nullptr ? document.document->first_node() : nullptr;
}

bool LocalNameIs(const XmlNode* node, const char* name)
{
    const char* start = node->name();
    size_t length = node->name_size();
    // Only the first colon splits off the prefix, and a name without one is compared whole. For
    // example, both "colorgroup" and "m:colorgroup" match "colorgroup".
    const void* colon = std::memchr(start, ':', length);
    if (colon != nullptr) {
        const size_t skip = static_cast<size_t>(static_cast<const char*>(colon) - start) + 1;
        start += skip;
        length -= skip;
    }
    return length == std::strlen(name) && std::memcmp(start, name, length) == 0;
}
