// The Direct3D display mode: D3DX context and device over the main window, the fixed render
// states, and one frame per idle moment in which the engine culls and lights and Direct3D
// transforms, fogs and textures the model-space triangles.
#pragma once

#include "backends/display_backend.h"

#include <windows.h>

#include <cstdint>

// 0 on success, else the failing result after releasing every interface it took (the caller
// shows its own box). Starts the device over host->window, sets the scene's defaults and fixes the
// texture's full path ("check.bmp" in the current directory) for later re-creations; a frame or a
// resize that ends the mode later clears host->renderingEnabled.
HRESULT InitDirect3DMode(DisplayHost* host);
HRESULT SetupDirect3DStates();

// Replaces the device's texture by textureRows24 (256 x 256, form 24), after the Model Texture
// switch or a model load changed it. On failure the old texture stays and its result is returned.
HRESULT ReloadDirect3DTexture();
// Draws, presents and counts one frame (host->frameCounter) when a model is loaded. A lost
// surface runs the recovery (its 500 ms waits keep handling the window's messages);
// a frame that still fails shows one "D3DX Error" box, stops the frames and posts the quit message.
HRESULT Direct3DFrame(DisplayHost* host);
// The recovery's wait: handles the thread's messages for the given time, so the window repaints,
// moves and hears Esc and its close box. A quit request met on the way is posted again for the
// message loop and ends the wait early with 0; otherwise 1.
int WaitHandlingMessages(uint32_t milliseconds);
// Releases the device and starts it again on the same window, with the texture from the folder it
// was first read from; the model and the view stay as they are. 0 or the first failing result,
// after which the device is released and frames return E_FAIL.
HRESULT RecreateDirect3D();
// Releases every interface and frees the scene; safe to call twice. Always 0.
HRESULT ShutdownDirect3DMode();
// WM_SIZE: resizes the context to a non-empty client size; a refusal ends the program.
void ResizeDirect3D(int width, int height);
void ShowD3DXError(HRESULT code);

struct CapturedImage;
// Draws the current view once more into the render target, reads the target back, then presents
// it. 0 when no model is shown, the device is lost or the target cannot be read.
int ReadDirect3DFrame(CapturedImage* image);
