// The text layer of the ASE reader: lines of at most 255 characters taken from a text in memory,
// and a scanner over one line that reads a token, a whole number or a real number the way the C
// scan items "%s", "%d" and "%f" do (white space first, stopping quietly on a mismatch).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr size_t ASE_LINE_LIMIT = 255; // characters per read; a longer line reads as several
constexpr size_t ASE_TOKEN_LIMIT = 79; // characters kept of a token; the rest is passed over

struct TextReader {
    const char* next; // first character not yet read
    const char* end;
};

// One line without its newline; begin is its first character that is not white space. Scanning
// stops at end, or at a NUL byte inside the line, like a scan of a C string.
struct TextLine {
    const char* begin;
    const char* end;
};

// A token as it would land in the 80-character token buffer: at most ASE_TOKEN_LIMIT characters.
struct TextToken {
    const char* text;
    size_t length;
};

inline bool IsScanSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r'); // isspace in the C locale
}

// Reads the next line that holds a token; blank and white-space-only lines are passed over.
// Returns false at the end of the text.
bool ReadTextLine(TextReader& reader, TextLine& line);

// Each Scan function skips white space, then reads one item and advances line.begin past it.
// On a mismatch it returns false and the value is left as it was.
bool ScanToken(TextLine& line, TextToken* token);
bool ScanInt(TextLine& line, int32_t* value);  // optional sign and digits; saturates at int32
bool ScanFloat(TextLine& line, float* value);  // what strtof accepts, a leading '+' included

// Compares a token with an upper-case keyword without regard to letter case.
bool TokenIs(const TextToken& token, const char* keyword);

// True when the line's last token is "{": the line opens a block.
bool LineOpensBlock(const TextLine& line);

// When data starts with a UTF-16 byte-order mark (little or big endian), writes its text as 8-bit
// characters into text (code units above 0xFF become '?') and returns true; otherwise false.
bool DecodeUtf16Text(const char* data, size_t size, std::vector<char>& text);
