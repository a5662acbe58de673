// The model-texture switch's state, the ASE *BITMAP scan and the choice between the model's
// texture and the kept check.bmp.
#include "scene/model_texture.h"

#include "files/file_paths.h"
#include "images/texture_image.h"
#include "scene/scene.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

int modelTextureEnabled = 0;

namespace {

constexpr char BITMAP_KEY[] = "*BITMAP";
constexpr size_t BITMAP_KEY_LENGTH = sizeof(BITMAP_KEY) - 1;

BitmapImage fallbackTexels; // check.bmp as RGB565 words
BitmapImage fallbackRows;   // check.bmp as BGR24 rows
int fallbackKept = 0;

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Where a scan stands after a *BITMAP key (AFTER_KEY: a blank must follow; BLANKS: blanks, then
// the opening quote; NAME: the name, up to its closing quote on the same line).
enum BitmapScanState : int { SEEKING_KEY, AFTER_KEY, BLANKS, NAME };

// Goes on with the key that data[0, size) continues; returns where the scan stops: past the key
// (the scan returns to SEEKING_KEY, or found the name), or size when the key may go on further.
// A region the key passed over holds no other key that could name a file: up to the quote there
// are only blanks, and an unclosed name holds no quote another key's name could start with.
size_t ContinueKey(AseBitmapScan& scan, const char* data, size_t size, bool textEnds)
{
    size_t next = 0;
    if (scan.state == AFTER_KEY && next < size) {
        scan.state = IsBlank(data[next]) ? BLANKS : SEEKING_KEY;
    }
    while (scan.state == BLANKS && next < size && IsBlank(data[next])) {
        ++next;
    }
    if (scan.state == BLANKS && next < size) {
        scan.state = data[next] == '"' ? NAME : SEEKING_KEY;
        next += scan.state == NAME ? 1 : 0;
    }
    if (scan.state == NAME) {
        const size_t first = next;
        while (next < size && data[next] != '"' && data[next] != '\n' && data[next] != '\r') {
            ++next;
        }
        scan.name.append(data + first, next - first);
        if (next < size) {
            scan.found = data[next] == '"' && !scan.name.empty();
            scan.state = SEEKING_KEY;
        }
    }
    if (next == size && textEnds) {
        scan.state = SEEKING_KEY; // the text ends before the key has its name
    }
    if (scan.state == SEEKING_KEY && !scan.found) {
        scan.name.clear();
    }
    return next;
}

} // namespace

size_t ScanAseBitmapName(AseBitmapScan& scan, const char* data, size_t size, bool textEnds)
{
    size_t from = 0;
    while (!scan.found) {
        if (scan.state != SEEKING_KEY) {
            from += ContinueKey(scan, data + from, size - from, textEnds);
            if (scan.state != SEEKING_KEY || scan.found) {
                return size;
            }
            continue;
        }
        // By the key's last letter: a mesh's lines hold no 'P', so a large model passes at
        // memchr's pace.
        const size_t last = BITMAP_KEY_LENGTH - 1;
        const void* letter = from + last < size ? std::memchr(data + from + last, BITMAP_KEY[last], size - from - last) : nullptr;
        if (letter == nullptr) {
            break;
        }
        const size_t at = static_cast<size_t>(static_cast<const char*>(letter) - data) - last;
        if (std::memcmp(data + at, BITMAP_KEY, last) == 0) {
            scan.state = AFTER_KEY;
        }
        from = at + BITMAP_KEY_LENGTH;
    }
    if (scan.found || textEnds) {
        return size;
    }
    // A key may start in the last few bytes and go on in the next part.
    const size_t tail = std::min(size - std::min(size, from), BITMAP_KEY_LENGTH - 1);
    const void* star = std::memchr(data + size - tail, '*', tail);
    return star != nullptr ? static_cast<size_t>(static_cast<const char*>(star) - data) : size;
}

void ApplyAseBitmapName(const std::string& name, const char* modelPath)
{
    modelTextureBytes.clear();
    modelTextureFile.clear();
    if (name.empty()) {
        return;
    }
    // Only the file name, and only in the model's folder: the path as 3DS MAX wrote it names the
    // artist's disk, or a server ("\\server\share\t.png") that opening it would contact. Nothing is
    // opened here; a name that is no file (a device, "C:\maps\") is refused when it is read.
    modelTextureFolder = FolderOf(modelPath != nullptr ? modelPath : "");
    modelTextureFile = modelTextureFolder + LastComponent(name);
}

void FindAseBitmapName(const char* data, size_t size, const char* modelPath)
{
    AseBitmapScan scan{};
    if (data != nullptr) {
        ScanAseBitmapName(scan, data, size, true);
    }
    ApplyAseBitmapName(scan.found ? scan.name : std::string(), modelPath);
}

bool ReadModelTexture(int form, BitmapImage* image, std::string* problem)
{
    std::string reason;
    if (!modelTextureBytes.empty()) {
        if (DecodeTextureImage(modelTextureBytes.data(), modelTextureBytes.size(), form, image, &reason)) {
            return true;
        }
        *problem = "The texture held in the model " + reason + ".";
        return false;
    }
    if (modelTextureFile.empty()) {
        *problem = "The model names no texture.";
        return false;
    }
    if (ReadTextureImageFile(modelTextureFile.c_str(), form, image, &reason,
                             modelTextureFolder.empty() ? nullptr : modelTextureFolder.c_str())) {
        return true;
    }
    *problem = "The model's texture \"" + modelTextureFile + "\" " + reason + ".";
    return false;
}

int KeepFallbackTexture(const char* fileName)
{
    BitmapImage texels{};
    BitmapImage rows{};
    if (!ReadBitmapFile(fileName, BITMAP_FORM_RGB565, &texels) || !ReadBitmapFile(fileName, BITMAP_FORM_BGR24, &rows)) {
        return 0;
    }
    fallbackTexels = std::move(texels);
    fallbackRows = std::move(rows);
    fallbackKept = 1;
    return 1;
}

void ReleaseFallbackTexture()
{
    fallbackTexels = BitmapImage{};
    fallbackRows = BitmapImage{};
    fallbackKept = 0;
}

SceneTextureSource ApplySceneTexture(int form, std::string* notice)
{
    notice->clear();
    if (modelTextureEnabled) {
        BitmapImage image{};
        std::string problem;
        if (ReadModelTexture(form, &image, &problem)) {
            if (form == BITMAP_FORM_BGR24) {
                textureRows24 = std::move(image.rows24);
            } else {
                textureTexels = std::move(image.texels);
            }
            return SCENE_TEXTURE_MODEL;
        }
        *notice = problem + " The texture stays check.bmp.";
    }
    if (!fallbackKept) {
        return SCENE_TEXTURE_NONE;
    }
    if (form == BITMAP_FORM_BGR24) {
        textureRows24 = fallbackRows.rows24;
    } else {
        textureTexels = fallbackTexels.texels;
    }
    return SCENE_TEXTURE_FALLBACK;
}
