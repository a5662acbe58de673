// The text layer of the ASE reader: lines of at most 255 characters taken from a text in memory
// or from a file read in blocks, and a scanner over one line that reads a token, a whole number
// or a real number the way the C scan items "%s", "%d" and "%f" do (white space first, stopping
// quietly on a mismatch).
#pragma once

#include "formats/model_read.h" // LoadProgress

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <vector>

constexpr size_t ASE_LINE_LIMIT = 255; // characters per read; a longer line reads as several
constexpr size_t ASE_TOKEN_LIMIT = 79; // characters kept of a token; the rest is passed over

struct TextSource;

struct TextReader {
    const char* next; // first character not yet read
    const char* end;  // end of the text, or of the block read so far when source is set
    TextSource* source = nullptr;
};

// Sees every byte of a file read in blocks before it is dropped: called with the bytes from the
// first it has not settled on to the end of the block, and whether the file ends there; returns
// how many of them it is done with (the rest are kept and shown again with the next block).
using TextWatch = std::function<size_t(const char* data, size_t size, bool fileEnds)>;

// A file read in blocks of TEXT_BLOCK_BYTES: the reader holds one block and the line it is in,
// never the whole text. The buffer grows only for a watch that holds on to more than a block.
constexpr size_t TEXT_BLOCK_BYTES = size_t{1} << 20;

struct TextSource {
    std::FILE* file;
    std::vector<char> buffer; // buffer[0, filled) read from the file
    size_t filled;
    size_t watched;           // buffer[0, watched) settled by watch
    uint64_t unread;          // bytes of the file's size not read yet
    bool ended;               // end of file reached (or a read error: failed, or a cancel: cancelled)
    bool failed;
    TextWatch watch;          // may be empty
    // Told each block read (bytes read and parsed alike) and asked whether to go on; may be null.
    // A cancel ends the text where the block read ends.
    LoadProgress* progress = nullptr;
    uint64_t fileBytes;
    bool cancelled;
};

// Starts source on an open file of fileBytes bytes (as its size was told) and fills the first
// block; reader then reads the file's text. False when the read fails; memory running out
// throws std::bad_alloc, as anywhere in a load.
bool StartTextSource(std::FILE* file, uint64_t fileBytes, TextSource& source, TextReader& reader);

// Reads the rest of the file past the watch, so it has seen every byte. False on a read error.
bool FinishTextSource(TextSource& source, TextReader& reader);

// Bytes of text not yet read, in memory and in the file.
inline uint64_t TextLeft(const TextReader& reader)
{
    const uint64_t inMemory = static_cast<uint64_t>(reader.end - reader.next);
    return reader.source != nullptr ? inMemory + reader.source->unread : inMemory;
}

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

inline void SkipScanSpace(TextLine& line)
{
    while (line.begin < line.end && IsScanSpace(*line.begin)) {
        ++line.begin;
    }
}

// Each Scan function skips white space, then reads one item and advances line.begin past it.
// On a mismatch it returns false and the value is left as it was. The two read on every line are
// inline: they are most of the reader's time on a large model.
inline bool ScanToken(TextLine& line, TextToken* token)
{
    SkipScanSpace(line);
    const char* start = line.begin;
    while (line.begin < line.end && !IsScanSpace(*line.begin)) {
        ++line.begin;
    }
    size_t length = static_cast<size_t>(line.begin - start);
    if (length == 0) {
        return false;
    }
    token->text = start;
    token->length = length < ASE_TOKEN_LIMIT ? length : ASE_TOKEN_LIMIT;
    return true;
}

// Optional sign and digits; saturates at the int32 limits.
inline bool ScanInt(TextLine& line, int32_t* value)
{
    SkipScanSpace(line);
    const char* p = line.begin;
    bool negative = false;
    if (p < line.end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    const char* digits = p;
    constexpr int64_t LIMIT = int64_t{INT32_MAX} + 1;
    int64_t magnitude = 0;
    while (p < line.end && *p >= '0' && *p <= '9') {
        magnitude = magnitude * 10 + (*p - '0');
        magnitude = magnitude > LIMIT ? LIMIT : magnitude;
        ++p;
    }
    if (p == digits) {
        return false;
    }
    int64_t signedValue = negative ? -magnitude : magnitude;
    *value = static_cast<int32_t>(signedValue > INT32_MAX ? INT32_MAX : signedValue);
    line.begin = p;
    return true;
}

bool ScanFloat(TextLine& line, float* value); // what strtof accepts, a leading '+' included

// Compares a token with an upper-case keyword without regard to letter case.
inline bool TokenIs(const TextToken& token, const char* keyword)
{
    size_t i = 0;
    for (; i < token.length; ++i) {
        char c = token.text[i];
        c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
        if (keyword[i] == '\0' || c != keyword[i]) {
            return false;
        }
    }
    return keyword[i] == '\0';
}

// True when the line's last token is "{": the line opens a block.
bool LineOpensBlock(const TextLine& line);

// When data starts with a UTF-16 byte-order mark (little or big endian), writes its text as 8-bit
// characters into text (code units above 0xFF become '?') and returns true; otherwise false.
bool DecodeUtf16Text(const char* data, size_t size, std::vector<char>& text);
