/*
 * Builds a cube map from six image files and binds it so that fixed-function GL derives its
 * coordinates from reflection vectors. Loading creates one GL texture, sets its filters, then
 * decodes and uploads each face with its own reader. The texture name inherited from the base
 * class links loading to binding.
 */
#include "engine/render/TextureCube.h"

#include "core/LoadCounts.h"
#include "core/Log.h"
#include "engine/render/GLFunctions.h"
#include "engine/render/HDR.h"
#include "engine/render/Texture_local.h"

#include <SDL2/SDL_opengl.h>

namespace Vantor
{
void TextureCube::Bind(int unit)
{
    if (gl::ActiveTexture)
        gl::ActiveTexture(GL_TEXTURE0 + unit);
    glEnable(GL_TEXTURE_CUBE_MAP);
    glBindTexture(GL_TEXTURE_CUBE_MAP, textureName);
    glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_REFLECTION_MAP);
    glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_REFLECTION_MAP);
    glTexGeni(GL_R, GL_TEXTURE_GEN_MODE, GL_REFLECTION_MAP);
    // Coordinate generation stays on for this unit after drawing; ResetTextureUnits turns it off.
    glEnable(GL_TEXTURE_GEN_S);
    glEnable(GL_TEXTURE_GEN_T);
    glEnable(GL_TEXTURE_GEN_R);
    // Reflection vectors are computed from the normals, which a scaled model-view matrix would
    // otherwise leave at the wrong length.
    glEnable(GL_NORMALIZE);
}

bool TextureCube::LoadCube(const std::string& p0, const std::string& p1, const std::string& p2,
                           const std::string& p3, const std::string& p4, const std::string& p5)
{
    const std::string* faces[6] = {&p0, &p1, &p2, &p3, &p4, &p5};
    path = p0 + "#" + p1 + "#" + p2 + "#" + p3 + "#" + p4 + "#" + p5;
    CountLoad(LoadKind::kTexture);
    WriteLog("Loading cube texture: %s\n", path.c_str());

    target = GL_TEXTURE_CUBE_MAP;
    glGenTextures(1, &textureName);
    glEnable(GL_TEXTURE_CUBE_MAP);
    glBindTexture(GL_TEXTURE_CUBE_MAP, textureName);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_R, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // Set before the uploads, because each face's level 0 upload triggers its mip-maps.
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_GENERATE_MIPMAP, GL_TRUE);

    // Rows of 3-byte pixels are packed; the default 4-byte row alignment would read past them.
    GLint unpack = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &unpack);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (int i = 0; i < 6; ++i)
    {
        // The six face constants are consecutive, so i = 3 gives the negative Y face.
        const GLenum face = GL_TEXTURE_CUBE_MAP_POSITIVE_X + i;
        std::unique_ptr<TextureFile> reader = detail::MakeReader(*faces[i]);
        if (!reader->Load(*faces[i]))
        {
            WriteLog("Failed to load texture: %s\n", faces[i]->c_str());
            // Skips only this face; the remaining ones are still uploaded.
            continue;
        }
        const int w = reader->Width();
        const int h = reader->Height();
        if (HDR* hdr = dynamic_cast<HDR*>(reader.get()))
        {
            hdr->ToFloat();
            // GL_RGB16 is a fixed-point format, so values are clamped to 0..1: a float of 2.5 is
            // stored as 1.0.
            glTexImage2D(face, 0, GL_RGB16, w, h, 0, GL_RGB, GL_FLOAT, hdr->Floats());
        }
        else if (reader->BytesPerPixel() == 3)
            glTexImage2D(face, 0, GL_RGB, w, h, 0, GL_RGB, GL_UNSIGNED_BYTE, reader->Data());
        else if (reader->BytesPerPixel() == 4)
            glTexImage2D(face, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, reader->Data());
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, unpack);
    detail::CheckGLErrors();

    // The generation mode belongs to the active unit, not the texture, so Bind sets it again for
    // its own unit.
    glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_REFLECTION_MAP);
    glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_REFLECTION_MAP);
    glTexGeni(GL_R, GL_TEXTURE_GEN_MODE, GL_REFLECTION_MAP);
    return true;
}
} // namespace Vantor
