// The model-texture switch's state, the ASE *BITMAP scan and the choice between the model's
// texture and the kept check.bmp.
#include "scene/model_texture.h"

#include "scene/scene.h"
#include "scene/texture_image.h"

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

bool FileOpens(const std::string& path)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return false;
    }
    std::fclose(file);
    return true;
}

// Everything up to and including the last '\' or '/', or "" for a bare file name.
std::string FolderOf(const std::string& path)
{
    const size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string LastComponent(const std::string& path)
{
    const size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// The quoted name after the *BITMAP key starting at data[at], or "" when the key is another
// (*BITMAP_FILTER) or the quote does not close on its line.
std::string QuotedNameAfterKey(const char* data, size_t size, size_t at)
{
    size_t next = at + BITMAP_KEY_LENGTH;
    if (next >= size || !IsBlank(data[next])) {
        return std::string();
    }
    while (next < size && IsBlank(data[next])) {
        ++next;
    }
    if (next >= size || data[next] != '"') {
        return std::string();
    }
    const size_t first = ++next;
    while (next < size && data[next] != '"' && data[next] != '\n' && data[next] != '\r') {
        ++next;
    }
    if (next >= size || data[next] != '"') {
        return std::string();
    }
    return std::string(data + first, next - first);
}

std::string FirstBitmapName(const char* data, size_t size)
{
    for (size_t at = 0; at + BITMAP_KEY_LENGTH <= size; ++at) {
        if (data[at] == '*' && std::memcmp(data + at, BITMAP_KEY, BITMAP_KEY_LENGTH) == 0) {
            std::string name = QuotedNameAfterKey(data, size, at);
            if (!name.empty()) {
                return name;
            }
        }
    }
    return std::string();
}

} // namespace

void FindAseBitmapName(const char* data, size_t size, const char* modelPath)
{
    modelTextureBytes.clear();
    modelTextureFile.clear();
    const std::string name = data != nullptr ? FirstBitmapName(data, size) : std::string();
    if (name.empty() || FileOpens(name)) {
        modelTextureFile = name;
        return;
    }
    const std::string besideModel = FolderOf(modelPath != nullptr ? modelPath : "") + LastComponent(name);
    modelTextureFile = FileOpens(besideModel) ? besideModel : name;
}

void FindAseBitmapFile(const char* modelPath)
{
    std::vector<char> text;
    if (std::FILE* file = modelPath != nullptr ? std::fopen(modelPath, "rb") : nullptr) {
        char block[4096];
        size_t got = 0;
        while ((got = std::fread(block, 1, sizeof block, file)) > 0) {
            text.insert(text.end(), block, block + got);
        }
        std::fclose(file);
    }
    FindAseBitmapName(text.data(), text.size(), modelPath);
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
    if (ReadTextureImageFile(modelTextureFile.c_str(), form, image, &reason)) {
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
