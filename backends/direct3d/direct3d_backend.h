// The Direct3D display mode: D3DX context and device over the main window, the fixed render
// states, and one frame per idle moment in which the engine culls and lights and Direct3D
// transforms, fogs and textures the model-space triangles.
#pragma once

#include <windows.h>

// 0 on success, else the failing result after releasing every interface it took (the caller
// shows its own box). The scene's mesh is left as it is, so a re-creation keeps the model.
HRESULT InitDirect3DMode(HWND window);
HRESULT SetupDirect3DStates();
// Draws, presents and counts one frame when a model is loaded; the result is informational.
HRESULT Direct3DFrame();
HRESULT RestoreDirect3D();
// Releases every interface and frees the scene; safe to call twice. Always 0.
HRESULT ShutdownDirect3DMode();
// WM_SIZE: resizes the context to a non-empty client size; a refusal ends the program.
void ResizeDirect3D(int width, int height);
void ShowD3DXError(HRESULT code);

struct CapturedImage;
// Draws the current view once more into the render target, reads the target back, then presents
// it. 0 when no model is shown, the device is lost or the target cannot be read.
int ReadDirect3DFrame(CapturedImage* image);
