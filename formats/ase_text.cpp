// Line reading and scanning for the ASE reader. Everything works on the text in memory without
// copying it; the one exception is a real number that std::from_chars cannot settle (hexadecimal
// or out of range), which goes to strtof through a small buffer.
#include "formats/ase_text.h"

#include "formats/reader_support.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace {

// Keeps what is not yet read (and what the watch holds on to) at the front of the buffer and
// reads the next block after it.
void RefillText(TextReader& reader)
{
    TextSource& source = *reader.source;
    if (source.ended) {
        return;
    }
    char* base = source.buffer.data();
    if (source.watch) {
        source.watched += source.watch(base + source.watched, source.filled - source.watched, false);
    } else {
        source.watched = source.filled;
    }
    const size_t keep = std::min(static_cast<size_t>(reader.next - base), source.watched);
    std::memmove(base, base + keep, source.filled - keep);
    const size_t nextAt = static_cast<size_t>(reader.next - base) - keep;
    source.filled -= keep;
    source.watched -= keep;
    if (source.buffer.size() - source.filled < source.buffer.size() / 2) {
        source.buffer.resize(2 * source.buffer.size()); // a watch holds on to a long stretch
        base = source.buffer.data();
    }
    size_t got = std::fread(base + source.filled, 1, source.buffer.size() - source.filled, source.file);
    source.filled += got;
    source.unread -= std::min<uint64_t>(source.unread, got);
    const uint64_t position = source.fileBytes - source.unread;
    if (got > 0 && (!ReportFileBytes(source.progress, position) || !ReportParsed(source.progress, position))) {
        source.cancelled = true;
        got = 0;
    }
    if (got == 0) {
        source.ended = true;
        source.failed = std::ferror(source.file) != 0;
        if (source.watch) {
            source.watched += source.watch(base + source.watched, source.filled - source.watched, true);
        }
    }
    reader.next = base + nextAt;
    reader.end = base + source.filled;
}

} // namespace

bool StartTextSource(std::FILE* file, uint64_t fileBytes, TextSource& source, TextReader& reader)
{
    source.file = file;
    // A small file takes a block of its own size (and a few bytes to see its end by).
    source.buffer.assign(static_cast<size_t>(std::min<uint64_t>(fileBytes + ASE_LINE_LIMIT + 1, TEXT_BLOCK_BYTES)), '\0');
    source.filled = 0;
    source.watched = 0;
    source.unread = fileBytes;
    source.fileBytes = fileBytes;
    source.ended = false;
    source.failed = false;
    source.cancelled = false;
    reader = TextReader{source.buffer.data(), source.buffer.data(), &source};
    RefillText(reader);
    return !source.failed;
}

bool FinishTextSource(TextSource& source, TextReader& reader)
{
    while (!source.ended) {
        reader.next = reader.end;
        RefillText(reader);
    }
    return !source.failed;
}

bool ReadTextLine(TextReader& reader, TextLine& line)
{
    for (;;) {
        while (reader.source != nullptr && !reader.source->ended &&
               static_cast<size_t>(reader.end - reader.next) < ASE_LINE_LIMIT) {
            RefillText(reader);
        }
        if (reader.next >= reader.end) {
            return false;
        }
        const char* begin = reader.next;
        size_t available = static_cast<size_t>(reader.end - begin);
        size_t take = available < ASE_LINE_LIMIT ? available : ASE_LINE_LIMIT;
        // The newline counts among the 255 characters of one read, as with fgets.
        const char* newline = static_cast<const char*>(std::memchr(begin, '\n', take));
        const char* end = newline != nullptr ? newline : begin + take;
        reader.next = newline != nullptr ? newline + 1 : end;

        const char* nul = static_cast<const char*>(std::memchr(begin, '\0', static_cast<size_t>(end - begin)));
        if (nul != nullptr) {
            end = nul;
        }
        while (begin < end && IsScanSpace(*begin)) {
            ++begin;
        }
        if (begin < end) {
            line.begin = begin;
            line.end = end;
            return true;
        }
    }
    return false;
}

namespace {

// strtof on a copy of the rest of the line (at most one line, so the buffer always holds it).
bool ScanFloatSlow(TextLine& line, float* value)
{
    char buffer[ASE_LINE_LIMIT + 1];
    size_t length = static_cast<size_t>(line.end - line.begin);
    std::memcpy(buffer, line.begin, length);
    buffer[length] = '\0';
    char* stop = nullptr;
    float result = std::strtof(buffer, &stop);
    if (stop == buffer) {
        return false;
    }
    *value = result;
    line.begin += stop - buffer;
    return true;
}

} // namespace

bool ScanFloat(TextLine& line, float* value)
{
    SkipScanSpace(line);
    const char* p = line.begin;
    if (p < line.end && *p == '+') {
        ++p; // from_chars takes no plus sign; strtof does
        if (p < line.end && (*p == '-' || *p == '+')) {
            return false;
        }
    }
    float result = 0.0f;
    std::from_chars_result parsed = std::from_chars(p, line.end, result);
    if (parsed.ec == std::errc::invalid_argument) {
        return false;
    }
    bool hexadecimal = parsed.ptr < line.end && (*parsed.ptr == 'x' || *parsed.ptr == 'X') &&
                       parsed.ptr - p >= 1 && parsed.ptr[-1] == '0';
    if (parsed.ec == std::errc::result_out_of_range || hexadecimal) {
        return ScanFloatSlow(line, value);
    }
    *value = result;
    line.begin = parsed.ptr;
    return true;
}

bool LineOpensBlock(const TextLine& line)
{
    const char* p = line.end;
    while (p > line.begin && IsScanSpace(p[-1])) {
        --p;
    }
    if (p == line.begin || p[-1] != '{') {
        return false;
    }
    return p - 1 == line.begin || IsScanSpace(p[-2]);
}

bool DecodeUtf16Text(const char* data, size_t size, std::vector<char>& text)
{
    if (size < 2) {
        return false;
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    bool littleEndian = bytes[0] == 0xFF && bytes[1] == 0xFE;
    bool bigEndian = bytes[0] == 0xFE && bytes[1] == 0xFF;
    if (!littleEndian && !bigEndian) {
        return false;
    }
    text.clear();
    text.reserve(size / 2);
    for (size_t i = 2; i + 1 < size; i += 2) {
        unsigned unit = littleEndian ? (bytes[i] | (bytes[i + 1] << 8)) : ((bytes[i] << 8) | bytes[i + 1]);
        if (unit >= 0xDC00 && unit <= 0xDFFF) {
            continue; // second half of a surrogate pair: its first half already gave '?'
        }
        text.push_back(unit <= 0xFF ? static_cast<char>(unit) : '?');
    }
    return true;
}
