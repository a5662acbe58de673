// Platform-free parts of the OpenGL back end; see opengl_logic.h. Tested natively with a scripted
// context.
#include "backends/opengl/opengl_logic.h"

// Worded like the other start-up failures: the call, two blanks, what could not be done.
const char* const CREATE_CONTEXT_FAILED = "wglCreateContext() failed:  Cannot create a rendering context.";
const char* const MAKE_CURRENT_FAILED = "wglMakeCurrent() failed:  Cannot activate the rendering context.";

int StartRenderingContext(const RenderingContextOps& ops)
{
    if (!ops.create(ops.context)) {
        ops.showError(ops.context, CREATE_CONTEXT_FAILED);
        return 0;
    }
    if (!ops.makeCurrent(ops.context)) {
        ops.deleteContext(ops.context);
        ops.showError(ops.context, MAKE_CURRENT_FAILED);
        return 0;
    }
    return 1;
}
