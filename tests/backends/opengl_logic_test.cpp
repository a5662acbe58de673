// The OpenGL start-up's rendering-context steps with a scripted WGL: each failure is told with its
// own message, stops the start-up, and leaves no context behind.
#include "backends/opengl/opengl_logic.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// FakeWgl scripts whether creating and activating the rendering context succeed. The four fake
// callbacks reach it through the void* context in RenderingContextOps and record each call, in
// order, in calls. The test runs StartRenderingContext once per table row and compares the result,
// the recorded calls, and whether a context is left alive.
struct FakeWgl {
    bool createWorks = true;
    bool makeCurrentWorks = true;
    bool contextAlive = false;
    std::vector<std::string> calls;
};

int FakeCreate(void* context)
{
    FakeWgl& wgl = *static_cast<FakeWgl*>(context);
    wgl.calls.push_back("create");
    // contextAlive becomes true only when create succeeds, and only delete clears it, so the last
    // row's false shows the made context was undone.
    wgl.contextAlive = wgl.createWorks;
    return wgl.createWorks ? 1 : 0;
}

int FakeMakeCurrent(void* context)
{
    FakeWgl& wgl = *static_cast<FakeWgl*>(context);
    wgl.calls.push_back("make current");
    return wgl.makeCurrentWorks ? 1 : 0;
}

void FakeDelete(void* context)
{
    FakeWgl& wgl = *static_cast<FakeWgl*>(context);
    wgl.calls.push_back("delete");
    wgl.contextAlive = false;
}

void FakeShowError(void* context, const char* text)
{
    // Messages get a "box: " prefix so they sit in order among the WGL calls.
    static_cast<FakeWgl*>(context)->calls.push_back(std::string("box: ") + text);
}

TEST(OpenGLStartupTest, ContextFailuresAreToldAndUndone)
{
    using Calls = std::vector<std::string>;
    const struct {
        bool createWorks;
        bool makeCurrentWorks;
        int expected;
        bool contextAlive;
        Calls calls;
    } cases[] = {
        {true, true, 1, true, {"create", "make current"}},
        {false, true, 0, false, {"create", "box: wglCreateContext() failed:  Cannot create a rendering context."}},
        {true, false, 0, false,
         {"create", "make current", "delete", "box: wglMakeCurrent() failed:  Cannot activate the rendering context."}},
    };
    for (const auto& row : cases) {
        // A fresh fake for each row keeps calls and contextAlive from carrying over between cases.
        FakeWgl wgl;
        wgl.createWorks = row.createWorks;
        wgl.makeCurrentWorks = row.makeCurrentWorks;
        const RenderingContextOps ops{FakeCreate, FakeMakeCurrent, FakeDelete, FakeShowError, &wgl};

        EXPECT_EQ(StartRenderingContext(ops), row.expected);
        EXPECT_EQ(wgl.calls, row.calls);
        EXPECT_EQ(wgl.contextAlive, row.contextAlive);
    }
}

} // namespace
