#pragma once
// The renderer's pipeline statistics of one frame, for the frame benchmarks.
#include <SDL2/SDL.h>
#include <SDL2/SDL_opengl.h>
#include <string>

// What the renderer did for one frame, by its pipeline statistics (where it counts them): vertices
// shaded, primitives set up and fragments shaded. Empty when the driver has no such queries.
template <typename Draw> inline std::string StatisticsOfOneFrame(Draw draw)
{
    using Gen = void (*)(GLsizei, GLuint*);
    using Begin = void (*)(GLenum, GLuint);
    using End = void (*)(GLenum);
    using Get = void (*)(GLuint, GLenum, GLuint*);
    using Delete = void (*)(GLsizei, const GLuint*);
    auto gen = reinterpret_cast<Gen>(SDL_GL_GetProcAddress("glGenQueries"));
    auto begin = reinterpret_cast<Begin>(SDL_GL_GetProcAddress("glBeginQuery"));
    auto end = reinterpret_cast<End>(SDL_GL_GetProcAddress("glEndQuery"));
    auto get = reinterpret_cast<Get>(SDL_GL_GetProcAddress("glGetQueryObjectuiv"));
    auto remove = reinterpret_cast<Delete>(SDL_GL_GetProcAddress("glDeleteQueries"));
    if (!SDL_GL_ExtensionSupported("GL_ARB_pipeline_statistics_query") || !gen || !begin || !end || !get ||
        !remove)
        return std::string();
    // One query of each kind at a time may be active; all of them cover the same frame.
    const struct
    {
        GLenum target;
        const char* name;
    } kinds[] = {{0x82EE, "vertices_submitted"},       {0x82F0, "vertex_shader_invocations"},
                 {0x82EF, "primitives_submitted"},     {0x82F6, "clipping_input"},
                 {0x82F7, "clipping_output"},          {0x82F4, "fragment_shader_invocations"},
                 {GL_SAMPLES_PASSED, "samples_passed"}};
    GLuint ids[7] = {};
    gen(7, ids);
    for (int i = 0; i < 7; ++i)
        begin(kinds[i].target, ids[i]);
    draw();
    for (int i = 0; i < 7; ++i)
        end(kinds[i].target);
    glFinish();
    std::string line;
    for (int i = 0; i < 7; ++i)
    {
        GLuint v = 0;
        get(ids[i], 0x8866 /* GL_QUERY_RESULT */, &v);
        line += std::string(" ") + kinds[i].name + "=" + std::to_string(v);
    }
    remove(7, ids);
    return line;
}
