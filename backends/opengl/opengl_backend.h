// The OpenGL display mode: its own window ("OpenGL") with a WGL context, the mipmapped texture and
// the fixed GL state. Each frame the engine culls, lights and transforms to eye space; OpenGL
// projects, clips, depth-tests, textures and fogs.
#pragma once

#include "backends/display_backend.h"

#include <windows.h>

// Returns the new visible window (the start operation keeps it as host->window), or null after
// showing why.
HWND InitOpenGLMode(DisplayHost* host);
// Draws, presents and counts one frame (host->frameCounter) when a model is loaded.
void OpenGLFrame(DisplayHost* host);
void RenderSceneOpenGL();

// Uploads textureRows24 again (256 x 256, form 24) after the Model Texture switch or a model load
// changed it; nothing without a context or a full texture.
void ReloadOpenGLTexture();
// WM_SIZE: the viewport follows the client area, one pixel wider and taller.
void ResizeOpenGL(HWND hwnd);
// Drops the context and frees the scene; safe to call twice. The caller destroys the window.
void ShutdownOpenGLMode();

struct CapturedImage;
// Draws the current view once more into the back buffer, reads it with glReadPixels, then
// presents it. 0 when no model is shown or the read fails.
int ReadOpenGLFrame(CapturedImage* image);
