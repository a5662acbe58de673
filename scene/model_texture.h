// Render > Model Texture: which texture the frames sample, the model's own (modelTextureFile or
// modelTextureBytes) or check.bmp, kept from start-up, and the ASE *BITMAP scan that finds the
// file an ASE model names. The scene's texture globals (textureTexels, textureRows24) are set
// here on each change of the switch or of the model, never per frame.
#pragma once

#include "images/bitmap_reader.h"

#include <cstddef>
#include <string>

// Render > Model Texture: 0 (check.bmp) at start. Where the shell keeps settings, it stores this.
extern int modelTextureEnabled;

enum SceneTextureSource : int {
    SCENE_TEXTURE_NONE = 0,     // no fallback kept: the scene's texture was left alone
    SCENE_TEXTURE_FALLBACK = 1, // check.bmp
    SCENE_TEXTURE_MODEL = 2,
};

// Finds the first non-empty *BITMAP "name" in an ASE file's text and sets modelTextureFile to
// the file to read: its last component (after '\', '/' or a drive's ':') in modelPath's folder,
// never the path as written, which names the exporting machine's disk or a network share. Nothing
// is opened. Text without one clears modelTextureFile. modelTextureBytes is cleared either way
// (an ASE file holds no picture).
void FindAseBitmapName(const char* data, size_t size, const char* modelPath);

// The scan above over a file read in parts, shown one after another with the same scan: looks in
// data[0, size) for the first non-empty *BITMAP "name" and returns how many of the bytes it is
// done with; the rest (a few bytes that may start a key) are to be shown again with the next
// part. A key whose name goes on past a part is carried in scan, so no part is held for it.
struct AseBitmapScan {
    int state;        // where the scan stands in a key, 0 between keys
    std::string name; // the name so far; whole once found
    bool found;
};
size_t ScanAseBitmapName(AseBitmapScan& scan, const char* data, size_t size, bool textEnds);

// Sets modelTextureFile from a *BITMAP name the way FindAseBitmapName does ("" names none).
void ApplyAseBitmapName(const std::string& name, const char* modelPath);

// Reads the texture the loaded model names, in the given form: modelTextureBytes when there are
// any, else modelTextureFile. Returns true, or false with *problem set to one line saying why
// (the model names none, the file cannot be opened, it is not a picture we read).
bool ReadModelTexture(int form, BitmapImage* image, std::string* problem);

// Keeps fileName (check.bmp), read in both forms, as the texture the switch returns to: the
// current directory moves with the open dialog, so it is read once, at start-up. Returns 0 when
// it cannot be read (nothing is kept).
int KeepFallbackTexture(const char* fileName);

// Forgets the kept fallback (the program's end, a test's tear-down).
void ReleaseFallbackTexture();

// Puts the texture the switch asks for into the scene in the given form (16: textureTexels,
// 24: textureRows24): the model's when modelTextureEnabled and it reads, else the kept fallback.
// *notice is set to one line when the model's texture was asked for but the fallback stays, and
// cleared otherwise: call this once per change of the switch or of the model, and the user hears
// of a missing texture once. Returns the source now in the scene.
SceneTextureSource ApplySceneTexture(int form, std::string* notice);
