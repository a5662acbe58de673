// The platform-free half of the OpenGL back end's start-up: the rendering context's two steps,
// each checked, with the message its failure shows. The operations are WGL's; this only decides.
#pragma once

extern const char* const CREATE_CONTEXT_FAILED; // "wglCreateContext() failed:  ..."
extern const char* const MAKE_CURRENT_FAILED;   // "wglMakeCurrent() failed:  ..."

struct RenderingContextOps {
    int (*create)(void* context);        // 1 when the rendering context was created
    int (*makeCurrent)(void* context);   // 1 when it was made current on the window's DC
    void (*deleteContext)(void* context);
    void (*showError)(void* context, const char* text);
    void* context;
};

// Creates the rendering context and makes it current: 1. On a failure shows its message, deletes
// a context already created, and returns 0.
int StartRenderingContext(const RenderingContextOps& ops);
