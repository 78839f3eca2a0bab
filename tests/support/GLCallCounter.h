#pragma once
// Counts the OpenGL calls the engine makes, by name, for tests and benchmarks that check how
// much a draw asks of the driver. OpenGL 1.1 entry points the engine calls directly are
// interposed at link time (the definitions below take the place of libGL's and forward to it);
// the entry points loaded into Vantor::gl are wrapped by Install(). Main thread only.
//
// Exactly one source file of an executable defines ZARNOK_GL_COUNTER_IMPLEMENTATION before
// including this header; the others include it plainly.
#include "engine/render/GLFunctions.h"

#include <utility>
#include <vector>

namespace GLCallCounter
{
// Wraps the loaded Vantor::gl entry points; call after Vantor::gl::LoadFunctions(). Calling it
// again (a new context loaded the functions anew) wraps the new ones.
void Install();
// Calls of one entry point ("glGetIntegerv", "glUseProgram") since the last Reset.
long Calls(const char* name);
// All counted calls since the last Reset.
long Total();
// Each entry point called since the last Reset with its count, most called first.
std::vector<std::pair<const char*, long>> Breakdown();
void Reset();
} // namespace GLCallCounter

#ifdef ZARNOK_GL_COUNTER_IMPLEMENTATION
#include <algorithm>
#include <cstring>
#include <dlfcn.h>
#include <vector>

namespace GLCallCounter
{
namespace detail
{
struct Slot
{
    const char* name = nullptr;
    long count = 0;
};

// Slots never move once handed out: the thunks keep pointers to them.
inline std::vector<Slot*>& Slots()
{
    static std::vector<Slot*> slots;
    return slots;
}

inline Slot* SlotFor(const char* name)
{
    for (Slot* s : Slots())
        if (std::strcmp(s->name, name) == 0)
            return s;
    Slot* s = new Slot();
    s->name = name;
    Slots().push_back(s);
    return s;
}

inline void* Next(const char* name)
{
    return dlsym(RTLD_NEXT, name);
}

template <auto* Entry, typename F> struct Thunk;
template <auto* Entry, typename R, typename... A> struct Thunk<Entry, R (*)(A...)>
{
    static inline R (*real)(A...) = nullptr;
    static inline Slot* slot = nullptr;
    static R Call(A... args)
    {
        ++slot->count;
        return real(args...);
    }
    static void Wrap(const char* name)
    {
        if (!*Entry || *Entry == &Call)
            return;
        real = *Entry;
        slot = SlotFor(name);
        *Entry = &Call;
    }
};
} // namespace detail

void Install()
{
#define ZARNOK_GL_WRAP(type, name) detail::Thunk<&Vantor::gl::name, type>::Wrap("gl" #name);
    ZARNOK_GL_FUNCTIONS(ZARNOK_GL_WRAP)
#undef ZARNOK_GL_WRAP
}

long Calls(const char* name)
{
    for (detail::Slot* s : detail::Slots())
        if (std::strcmp(s->name, name) == 0)
            return s->count;
    return 0;
}

long Total()
{
    long n = 0;
    for (detail::Slot* s : detail::Slots())
        n += s->count;
    return n;
}

std::vector<std::pair<const char*, long>> Breakdown()
{
    std::vector<std::pair<const char*, long>> counts;
    for (detail::Slot* s : detail::Slots())
        if (s->count > 0)
            counts.emplace_back(s->name, s->count);
    std::stable_sort(counts.begin(), counts.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    return counts;
}

void Reset()
{
    for (detail::Slot* s : detail::Slots())
        s->count = 0;
}
} // namespace GLCallCounter

#define ZARNOK_GL_COUNT(ret, name, params, args)                                                             \
    extern "C" ret name params                                                                               \
    {                                                                                                        \
        using Fn = ret(*) params;                                                                            \
        static Fn real = reinterpret_cast<Fn>(GLCallCounter::detail::Next(#name));                           \
        static GLCallCounter::detail::Slot* slot = GLCallCounter::detail::SlotFor(#name);                    \
        ++slot->count;                                                                                       \
        return real args;                                                                                    \
    }

ZARNOK_GL_COUNT(void, glEnable, (GLenum c), (c))
ZARNOK_GL_COUNT(void, glDisable, (GLenum c), (c))
ZARNOK_GL_COUNT(GLboolean, glIsEnabled, (GLenum c), (c))
ZARNOK_GL_COUNT(void, glEnableClientState, (GLenum c), (c))
ZARNOK_GL_COUNT(void, glDisableClientState, (GLenum c), (c))
ZARNOK_GL_COUNT(void, glGetIntegerv, (GLenum p, GLint* v), (p, v))
ZARNOK_GL_COUNT(GLenum, glGetError, (void), ())
ZARNOK_GL_COUNT(void, glBindTexture, (GLenum t, GLuint n), (t, n))
ZARNOK_GL_COUNT(void, glDepthFunc, (GLenum f), (f))
ZARNOK_GL_COUNT(void, glDepthMask, (GLboolean f), (f))
ZARNOK_GL_COUNT(void, glBlendFunc, (GLenum s, GLenum d), (s, d))
ZARNOK_GL_COUNT(void, glCullFace, (GLenum m), (m))
ZARNOK_GL_COUNT(void, glAlphaFunc, (GLenum f, GLclampf r), (f, r))
ZARNOK_GL_COUNT(void, glVertexPointer, (GLint n, GLenum t, GLsizei s, const GLvoid* p), (n, t, s, p))
ZARNOK_GL_COUNT(void, glNormalPointer, (GLenum t, GLsizei s, const GLvoid* p), (t, s, p))
ZARNOK_GL_COUNT(void, glColorPointer, (GLint n, GLenum t, GLsizei s, const GLvoid* p), (n, t, s, p))
ZARNOK_GL_COUNT(void, glTexCoordPointer, (GLint n, GLenum t, GLsizei s, const GLvoid* p), (n, t, s, p))
ZARNOK_GL_COUNT(void, glDrawElements, (GLenum m, GLsizei n, GLenum t, const GLvoid* i), (m, n, t, i))
ZARNOK_GL_COUNT(void, glClipPlane, (GLenum p, const GLdouble* e), (p, e))
ZARNOK_GL_COUNT(void, glClear, (GLbitfield m), (m))
ZARNOK_GL_COUNT(void, glFlush, (void), ())
ZARNOK_GL_COUNT(void, glClearColor, (GLclampf r, GLclampf g, GLclampf b, GLclampf a), (r, g, b, a))
ZARNOK_GL_COUNT(void, glViewport, (GLint x, GLint y, GLsizei w, GLsizei h), (x, y, w, h))
ZARNOK_GL_COUNT(void, glTexEnvi, (GLenum t, GLenum p, GLint v), (t, p, v))
ZARNOK_GL_COUNT(void, glTexParameteri, (GLenum t, GLenum p, GLint v), (t, p, v))
ZARNOK_GL_COUNT(void, glMatrixMode, (GLenum m), (m))
ZARNOK_GL_COUNT(void, glLoadIdentity, (void), ())
ZARNOK_GL_COUNT(void, glLoadMatrixf, (const GLfloat* m), (m))
ZARNOK_GL_COUNT(void, glPushMatrix, (void), ())
ZARNOK_GL_COUNT(void, glPopMatrix, (void), ())
#undef ZARNOK_GL_COUNT
#endif
