/*
 * Loads image files into OpenGL textures and shares them through two process-wide caches, one for
 * 2-D textures and one for cube maps. A request is turned into a full path with the root and
 * looked up in its cache. On a miss a new object is built, and it enters the cache only if its
 * load succeeds. Loading picks a reader by file ending, decodes, then uploads to GL. The remaining
 * functions set fixed-function state: screen-space drawing runs between a matching begin and end
 * call, because each pair pushes and pops the matrix stacks.
 */
#include "engine/render/Texture.h"

#include "core/Array.h"
#include "core/LoadCounts.h"
#include "core/Log.h"
#include "engine/render/DDS.h"
#include "engine/render/GLFunctions.h"
#include "engine/render/HDR.h"
#include "engine/render/RenderDevice.h"
#include "engine/render/TGA.h"
#include "engine/render/TextureCube.h"
#include "engine/render/Texture_local.h"

#include <GL/glu.h>
#include <SDL2/SDL_opengl.h>
#include <cctype>

#ifndef GL_TEXTURE_RECTANGLE_ARB
#define GL_TEXTURE_RECTANGLE_ARB 0x84F5
#endif
#ifndef GL_RGB32F_ARB
#define GL_RGB32F_ARB 0x8815
#endif

namespace Vantor
{
namespace
{
std::string& Root()
{
    static std::string root = "data/";
    return root;
}

// Owns its raw pointers: LoadTexture adds them and ReleaseTextures deletes them. A function-local
// static is built on first use, so no static initialisation order matters.
Array<Texture*>& TextureCache()
{
    static Array<Texture*> cache;
    return cache;
}

Array<TextureCube*>& CubeCache()
{
    static Array<TextureCube*> cache;
    return cache;
}

// The last three characters, lower case; shorter paths have no extension.
std::string Extension(const std::string& path)
{
    if (path.size() < 3)
        return std::string();
    std::string ext = path.substr(path.size() - 3);
    // The cast matters because tolower is undefined for negative char values other than EOF. No
    // dot is looked for: "SKY.TGA" and "skytga" both give "tga".
    for (char& c : ext)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}
} // namespace

namespace detail
{
int CheckGLErrors()
{
    if (RenderDevice* device = GetRenderDevice())
        return device->CheckErrors();
    int count = 0;
    // The cap of 64 ends the loop even if glGetError keeps reporting an error, as it can without a
    // current context.
    for (GLenum code = glGetError(); code != GL_NO_ERROR && count < 64; code = glGetError())
    {
        WriteLog("Error: %i - %s\n", int(code), reinterpret_cast<const char*>(gluErrorString(code)));
        ++count;
    }
    return count;
}

std::unique_ptr<TextureFile> MakeReader(const std::string& path)
{
    const std::string ext = Extension(path);
    if (ext == "dds")
        return std::make_unique<DDS>();
    if (ext == "tga")
        return std::make_unique<TGA>();
    // Unknown and empty endings land here too, so the result is never null and callers use it
    // unchecked.
    return std::make_unique<HDR>();
}
} // namespace detail

void Texture::Bind(int unit)
{
    // Without the multitexture entry point the unit is ignored and the current one is used.
    if (gl::ActiveTexture)
        gl::ActiveTexture(GL_TEXTURE0 + unit);
    glEnable(target);
    glBindTexture(target, textureName);
}

int Texture::ImageHeight() const
{
    return image ? image->Height() : -1;
}

int Texture::ImageBytesPerPixel() const
{
    return image ? image->BytesPerPixel() : -1;
}

bool Texture::Load(const std::string& p, int f)
{
    path = p;
    CountLoad(LoadKind::kTexture);
    WriteLog("Loading texture: %s\n", path.c_str());
    std::unique_ptr<TextureFile> reader = detail::MakeReader(path);
    // Returning before glGenTextures means a failed read leaves no GL name behind.
    if (!reader->Load(path))
    {
        WriteLog("Failed to load texture: %s\n", path.c_str());
        return false;
    }

    GLenum uploadTarget = GL_TEXTURE_2D;
    GLint internalFormat = GL_RGB;
    GLenum format = GL_RGB;
    GLenum type = GL_UNSIGNED_BYTE;
    const void* data = reader->Data();
    // The type is tested first because a floating-point picture reports 0 bytes per pixel and
    // needs ToFloat before its floats are fetched.
    if (HDR* hdr = dynamic_cast<HDR*>(reader.get()))
    {
        hdr->ToFloat();
        data = hdr->Floats();
        uploadTarget = GL_TEXTURE_RECTANGLE_ARB;
        internalFormat = GL_RGB32F_ARB;
        type = GL_FLOAT;
        // Replaces the caller's flags: 12 & 22 is 4, so filtering is nearest; 12 & 8 is 8, so
        // there are no mip-maps, which rectangle textures do not support; 12 & 1 is 0, so the
        // image is not kept.
        f = 12;
    }
    else if (reader->BytesPerPixel() == 4)
    {
        internalFormat = GL_RGBA;
        format = GL_RGBA;
    }
    flags = f;

    glGenTextures(1, &textureName);
    glBindTexture(uploadTarget, textureName);
    const bool nearest = (flags & kNearestMask) != 0;
    const bool mipmaps = (flags & kNoMipmaps) == 0;
    // A mip-map filter on a texture without mip-maps would leave it incomplete (drawn black).
    GLint minFilter = nearest ? GL_NEAREST : (mipmaps ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
    glTexParameteri(uploadTarget, GL_TEXTURE_MIN_FILTER, minFilter);
    glTexParameteri(uploadTarget, GL_TEXTURE_MAG_FILTER, nearest ? GL_NEAREST : GL_LINEAR);
    // Must be set before glTexImage2D, since uploading level 0 is what triggers the generation.
    if (mipmaps)
        glTexParameteri(uploadTarget, GL_GENERATE_MIPMAP, GL_TRUE);
    // Rows of 3-byte pixels are packed; the default 4-byte row alignment would read past them.
    GLint unpack = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &unpack);
    // A 5-pixel RGB row takes 15 bytes, but an alignment of 4 would step 16. The old value is put
    // back after the upload.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(uploadTarget, 0, internalFormat, reader->Width(), reader->Height(), 0, format, type, data);
    glPixelStorei(GL_UNPACK_ALIGNMENT, unpack);
    detail::CheckGLErrors();
    glBindTexture(uploadTarget, 0);
    target = uploadTarget;

    // GL has copied the pixels by now, so the reader may be freed on return unless the flag hands
    // it to the texture.
    if (flags & kKeepImage)
        image = std::move(reader);
    return true;
}

void Texture::DrawScreenQuad(float x1, float y1, float x2, float y2)
{
    BeginScreenSpace();
    // BeginScreenSpace saves the model-view matrix but does not clear it; without this the
    // caller's transform would move the quad.
    glLoadIdentity();
    Bind(0);
    glColor4f(1, 1, 1, 1);
    glBegin(GL_QUADS);
    // Images are stored bottom row first, so t = 1 is the top row and goes with y1, the upper edge
    // when y1 < y2.
    glTexCoord2f(0, 1);
    glVertex2f(x1, y1);
    glTexCoord2f(0, 0);
    glVertex2f(x1, y2);
    glTexCoord2f(1, 0);
    glVertex2f(x2, y2);
    glTexCoord2f(1, 1);
    glVertex2f(x2, y1);
    glEnd();
    EndScreenSpace();
}

Texture* LoadTexture(const std::string& name, int flags)
{
    const std::string key = Root() + name;
    Array<Texture*>& cache = TextureCache();
    for (Texture* t : cache)
        if (t->Path() == key)
            return t;
    Texture* fresh = new Texture();
    if (!fresh->Load(key, flags))
    {
        delete fresh;
        return nullptr;
    }
    // Failures are not cached, so asking for the same name again retries the file.
    cache.Push(fresh);
    return fresh;
}

TextureCube* LoadTextureCube(const std::string& n0, const std::string& n1, const std::string& n2,
                             const std::string& n3, const std::string& n4, const std::string& n5)
{
    const std::string& r = Root();
    const std::string p[6] = {r + n0, r + n1, r + n2, r + n3, r + n4, r + n5};
    // Must be joined exactly as LoadCube builds its path, or the lookup below would never match.
    const std::string key = p[0] + "#" + p[1] + "#" + p[2] + "#" + p[3] + "#" + p[4] + "#" + p[5];
    Array<TextureCube*>& cache = CubeCache();
    for (TextureCube* t : cache)
        if (t->Path() == key)
            return t;
    TextureCube* fresh = new TextureCube();
    if (!fresh->LoadCube(p[0], p[1], p[2], p[3], p[4], p[5]))
    {
        delete fresh;
        return nullptr;
    }
    cache.Push(fresh);
    return fresh;
}

TextureCube* LoadTextureCube(const std::string (&names)[6])
{
    return LoadTextureCube(names[0], names[1], names[2], names[3], names[4], names[5]);
}

void SetTextureRoot(const std::string& root)
{
    Root() = root;
}

const std::string& TextureRoot()
{
    return Root();
}

// Pointers handed out earlier by the load functions dangle after this call. Entries are removed
// from the end, so the index stays valid as the count shrinks.
void ReleaseTextures()
{
    Array<Texture*>& textures = TextureCache();
    while (textures.count > 0)
    {
        delete textures[textures.count - 1];
        textures.RemoveAt(textures.count - 1);
    }
    Array<TextureCube*>& cubes = CubeCache();
    while (cubes.count > 0)
    {
        delete cubes[cubes.count - 1];
        cubes.RemoveAt(cubes.count - 1);
    }
}

void ResetTextureUnits()
{
    // The unit count is fixed for a context; asking GL for it on every call costs a query.
    static int knownGeneration = -1;
    static GLint units = 1;
    // A new context may offer a different number of units, so the count is queried again when the
    // generation changes.
    if (knownGeneration != gl::ContextGeneration())
    {
        knownGeneration = gl::ContextGeneration();
        units = 1;
        if (gl::ActiveTexture)
            glGetIntegerv(GL_MAX_TEXTURE_UNITS, &units);
        if (units > 8)
            units = 8;
        if (units < 1)
            units = 1;
    }
    // Counting down leaves unit 0 active at the end. With 4 units the order is 3, 2, 1, 0; with 32
    // the clamp starts it at 7.
    for (int unit = units - 1; unit >= 0; --unit)
    {
        if (gl::ActiveTexture)
            gl::ActiveTexture(GL_TEXTURE0 + unit);
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_TEXTURE_CUBE_MAP);
        glDisable(GL_TEXTURE_GEN_S);
        glDisable(GL_TEXTURE_GEN_T);
        glDisable(GL_TEXTURE_GEN_R);
        glDisable(GL_TEXTURE_GEN_Q);
        // Each unit has its own texture matrix, so the reset belongs inside the loop.
        glMatrixMode(GL_TEXTURE);
        glLoadIdentity();
    }
    glMatrixMode(GL_MODELVIEW);
}

void BeginScreenSpace()
{
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    // Bottom is 600 and top is 0, which flips y: (0, 0) is the upper left corner and (400, 300)
    // the centre.
    glOrtho(0, 800, 600, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glDisable(GL_DEPTH_TEST);
    glDepthFunc(GL_ALWAYS);
    glDepthMask(GL_FALSE);
}

// Depth state is set to fixed values, not to what the caller had before. Model-view is popped last
// so that it stays the selected mode.
void EndScreenSpace()
{
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_TRUE);
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
}
} // namespace Vantor
