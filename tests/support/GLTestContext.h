#pragma once
// A hidden SDL window with a GL compatibility context for tests that draw and read pixels back
// (Mesa under Xvfb in CI). Header only, so tests/support builds no executable of its own.
#include "engine/render/GLFunctions.h"

#include <SDL2/SDL.h>
#include <cstdint>
#include <gtest/gtest.h>
#include <vector>

class GLTestContext
{
public:
    GLTestContext(int width = 64, int height = 64) : w(width), h(height)
    {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
            return;
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
        SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
        window = SDL_CreateWindow("test", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, w, h,
                                  SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (!window)
            return;
        context = SDL_GL_CreateContext(window);
        if (!context)
            return;
        Vantor::gl::LoadFunctions();
        glViewport(0, 0, w, h);
    }
    ~GLTestContext()
    {
        if (context)
            SDL_GL_DeleteContext(context);
        if (window)
            SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    bool Ok() const { return context != nullptr; }

    // RGBA of the pixel at (x, y), y counted from the bottom as GL does. Reads the back buffer.
    std::vector<uint8_t> Pixel(int x, int y) const
    {
        std::vector<uint8_t> p(4);
        glReadBuffer(GL_BACK);
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
        return p;
    }

    int w = 0;
    int h = 0;
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
};

// Use at the start of a GL test. The test command always provides a display (Xvfb), so a
// missing context is a failure, not a skip.
#define REQUIRE_GL(ctx) ASSERT_TRUE((ctx).Ok()) << "no GL context: " << SDL_GetError()
