/*
 * Builds zip archives in memory for the 3MF tests. MakeZip writes each part in order as a local
 * header followed by its name and its stored or raw-deflated data. Alongside, it collects a
 * matching central-directory entry that records the offset of that header. The directory and its
 * end record follow the last entry. ThreeMfPackage wraps model XML in the three parts a 3MF
 * package needs, and ThreeMfModel builds that XML around resources and build fragments.
 */
#include "support/zip_writer.h"

#include "formats/zip_package.h"

#include <zlib.h>

#include <cstdint>

namespace {

// Little-endian, as every zip field is: 0x1234 is written 0x34 then 0x12.
void Put16(std::string& out, uint32_t value)
{
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>(value >> 8 & 0xFF));
}

void Put32(std::string& out, uint32_t value)
{
    // The low 16 bits go first, keeping the whole 32-bit value little-endian.
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

std::string RawDeflate(const std::string& data)
{
    z_stream stream{};
    // Runs alone for the megabytes of a zip bomb, which the full search takes seconds over (both
    // give about 1030 to 1).
    deflateInit2(&stream, 9, Z_DEFLATED, -15, 9, data.size() > (1u << 20) ? Z_RLE : Z_DEFAULT_STRATEGY);
    // deflateBound gives room for the whole output, so the single Z_FINISH call completes the
    // stream; windowBits -15 makes it raw deflate, without the zlib header and trailer that zip
    // entries do not carry.
    std::string out(deflateBound(&stream, data.size()), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(&out[0]);
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    // Trims the buffer to the bytes actually produced.
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

} // namespace

std::string MakeZip(const std::vector<ZipPart>& parts)
{
    std::string archive;
    std::string directory;
    for (const ZipPart& part : parts) {
        // The CRC and the uncompressed size always come from the original data; the compressed
        // size comes from what is stored.
        const std::string stored = part.deflate ? RawDeflate(part.data) : part.data;
        const uint32_t crc = Crc32(part.data.data(), part.data.size());
        // Taken before the header is written, so the directory entry points at the header's first
        // byte.
        const uint32_t offset = static_cast<uint32_t>(archive.size());
        Put32(archive, 0x04034b50);
        // Version needed 20, general-purpose flags 0, then method 8 for deflate or 0 for stored.
        Put16(archive, 20);
        Put16(archive, 0);
        Put16(archive, part.deflate ? 8 : 0);
        Put32(archive, 0); // time and date
        Put32(archive, crc);
        Put32(archive, static_cast<uint32_t>(stored.size()));
        Put32(archive, static_cast<uint32_t>(part.data.size()));
        Put16(archive, static_cast<uint32_t>(part.name.size()));
        Put16(archive, 0);
        archive += part.name + stored;

        Put32(directory, 0x02014b50);
        Put16(directory, 20);
        Put16(directory, 20);
        Put16(directory, 0);
        Put16(directory, part.deflate ? 8 : 0);
        Put32(directory, 0);
        Put32(directory, crc);
        Put32(directory, static_cast<uint32_t>(stored.size()));
        Put32(directory, static_cast<uint32_t>(part.data.size()));
        Put16(directory, static_cast<uint32_t>(part.name.size()));
        Put32(directory, 0); // extra and comment lengths
        Put32(directory, 0); // disk, internal attributes
        Put32(directory, 0); // external attributes
        Put32(directory, offset);
        directory += part.name;
    }
    // The central directory starts right after the last entry's data.
    const uint32_t directoryOffset = static_cast<uint32_t>(archive.size());
    archive += directory;
    Put32(archive, 0x06054b50);
    // Disk number and the directory's start disk, both 0 in one 32-bit write; the entry counts on
    // this disk and in total follow.
    Put32(archive, 0);
    Put16(archive, static_cast<uint32_t>(parts.size()));
    Put16(archive, static_cast<uint32_t>(parts.size()));
    Put32(archive, static_cast<uint32_t>(directory.size()));
    Put32(archive, directoryOffset);
    // Zip comment length 0 ends the record.
    Put16(archive, 0);
    return archive;
}

std::string ThreeMfPackage(const std::string& modelXml, bool deflate)
{
    const std::string types = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                              "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                              "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                              "<Default Extension=\"model\" ContentType=\"application/vnd.ms-package.3dmanufacturing-3dmodel+xml\"/>"
                              "</Types>";
    const std::string relationships = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                                      "<Relationship Target=\"/3D/3dmodel.model\" Id=\"rel0\" "
                                      "Type=\"http://schemas.microsoft.com/3dmanufacturing/2013/01/3dmodel\"/>"
                                      "</Relationships>";
    // The content-types part comes first and the model last; every part uses the same deflate
    // choice.
    return MakeZip({{"[Content_Types].xml", types, deflate},
                    {"_rels/.rels", relationships, deflate},
                    {"3D/3dmodel.model", modelXml, deflate}});
}

std::string ThreeMfModel(const std::string& resources, const std::string& build, const std::string& modelAttributes)
{
    // modelAttributes is placed straight after the namespace inside the opening tag, so it must
    // bring its own leading space.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<model xmlns=\"http://schemas.microsoft.com/3dmanufacturing/core/2015/02\"" +
           modelAttributes + "><resources>" + resources + "</resources><build>" + build + "</build></model>";
}
