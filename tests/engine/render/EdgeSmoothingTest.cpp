// The edge smoothing pass: what it does to an edge, to flat colour and to soft detail, read back
// from a real window; and when a window leaves antialiasing to it.
#include "engine/render/EdgeSmoothing.h"

#include "engine/render/RenderWindow.h"
#include "tests/support/GLTestContext.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <vector>

using namespace Vantor;

namespace
{
const int kSize = 64;

std::vector<uint8_t> ReadWindow()
{
    std::vector<uint8_t> rgba(kSize * kSize * 4);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    return rgba;
}

int Red(const std::vector<uint8_t>& rgba, int x, int y)
{
    return rgba[(y * kSize + x) * 4];
}

// A white screen, a black triangle whose long side runs at a shallow slope through it (the
// staircase multisampling would smooth), and a soft grey ramp at the bottom whose neighbouring
// pixels differ by about 1/64.
void DrawPicture()
{
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_TEXTURE_2D);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glBegin(GL_TRIANGLES);
    glColor3f(0, 0, 0);
    glVertex2f(-1.0f, -0.2f);
    glVertex2f(1.0f, 0.3f);
    glVertex2f(-1.0f, 1.0f);
    glEnd();
    glBegin(GL_QUADS);
    glColor3f(0.3f, 0.3f, 0.3f);
    glVertex2f(-1, -1);
    glColor3f(0.55f, 0.55f, 0.55f);
    glVertex2f(1, -1);
    glVertex2f(1, -0.6f);
    glColor3f(0.3f, 0.3f, 0.3f);
    glVertex2f(-1, -0.6f);
    glEnd();
}
} // namespace

TEST(EdgeSmoothingGL, SmoothsTheStaircaseAndKeepsFlatColourAndSoftDetail)
{
    GLTestContext ctx(kSize, kSize);
    REQUIRE_GL(ctx);
    const float white[4] = {1, 1, 1, 1};

    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    DrawPicture();
    const std::vector<uint8_t> plain = ReadWindow();

    EdgeSmoothing smoothing;
    ASSERT_TRUE(smoothing.Initialise());
    // Another colour in the window first: the pass must cover every pixel.
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    ASSERT_TRUE(smoothing.Begin(kSize, kSize, white));
    DrawPicture();
    smoothing.End();
    const std::vector<uint8_t> smoothed = ReadWindow();
    EXPECT_EQ(GL_NO_ERROR, glGetError());

    // Along the slope, columns whose step the plain picture shows as a jump from black to white
    // get pixels in between; away from it (and in the ramp) nothing changes.
    int blended = 0, changedAway = 0;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
        {
            const int before = Red(plain, x, y), after = Red(smoothed, x, y);
            EXPECT_EQ(smoothed[(y * kSize + x) * 4 + 1], after) << "grey stays grey at " << x << "," << y;
            const bool nearEdge = [&]
            {
                for (int dy = -2; dy <= 2; ++dy)
                    for (int dx = -2; dx <= 2; ++dx)
                    {
                        const int nx = x + dx, ny = y + dy;
                        if (nx >= 0 && ny >= 0 && nx < kSize && ny < kSize && y >= 14 &&
                            std::abs(Red(plain, nx, ny) - before) > 128)
                            return true;
                    }
                return false;
            }();
            if (nearEdge && after > 40 && after < 215)
                ++blended;
            if (!nearEdge && after != before)
                ++changedAway;
        }
    EXPECT_GE(blended, kSize / 2) << "the staircase along the triangle's long side is not smoothed";
    EXPECT_EQ(0, changedAway) << "pixels away from the edge changed";
}

TEST(EdgeSmoothingGL, SoftwareRenderersGetThePassForLowSampleCountsOnly)
{
    struct Case
    {
        int samples;
        const char* renderer;
        bool pass;
    } cases[] = {
        {2, "llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {1, "softpipe", true},
        {3, "Mesa X11 Software Rasterizer", true},
        {4, "llvmpipe (LLVM 15.0.6, 256 bits)", false},
        {8, "llvmpipe (LLVM 15.0.6, 256 bits)", false},
        {0, "llvmpipe (LLVM 15.0.6, 256 bits)", false},
        {2, "AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6, DRM 3.49)", false},
        {2, "Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {2, nullptr, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.pass, SmoothEdgesInstead(c.samples, c.renderer))
            << c.samples << " samples on " << (c.renderer ? c.renderer : "(none)");
}
