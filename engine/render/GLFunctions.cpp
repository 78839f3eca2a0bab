/*
 * Defines each listed GL pointer as null, then fills them through SDL by their "gl" names and
 * counts the misses.
 */
#include "engine/render/GLFunctions.h"

#include <SDL2/SDL.h>

namespace Vantor::gl
{
#define ZARNOK_GL_DEFINE(type, name) type name = nullptr;
ZARNOK_GL_FUNCTIONS(ZARNOK_GL_DEFINE)
#undef ZARNOK_GL_DEFINE

namespace
{
int generation = 0;
} // namespace

int ContextGeneration()
{
    return generation;
}

int LoadFunctions()
{
    // Raised whatever the lookups find, so state remembered under the old number is dropped even
    // when functions are missing.
    ++generation;
    int missing = 0;
#define ZARNOK_GL_LOAD(type, name)                                                                           \
    name = reinterpret_cast<type>(SDL_GL_GetProcAddress("gl" #name));                                        \
    if (!name)                                                                                               \
        ++missing;
    ZARNOK_GL_FUNCTIONS(ZARNOK_GL_LOAD)
#undef ZARNOK_GL_LOAD
    return missing;
}
} // namespace Vantor::gl
