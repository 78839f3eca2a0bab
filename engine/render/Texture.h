#pragma once
#include "engine/render/TextureFile.h"

#include <memory>
#include <string>

namespace Vantor
{
class RenderTarget;

// An OpenGL texture made from one image file under the texture root. Shared through the cache
// (LoadTexture): every user of a path gets the same object, which lives until the process ends.
// Main thread only, with a GL context current.
class Texture
{
public:
    // Load flags (a bit set).
    static constexpr int kKeepImage = 1;    // keep the decoded image after the upload
    static constexpr int kNearestMask = 22; // any of 2, 4, 16: nearest filtering
    static constexpr int kNoMipmaps = 8;    // no automatic mip-map generation

    Texture() = default;
    virtual ~Texture() = default;
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    // Selects the unit, enables the target and binds the texture.
    virtual void Bind(int unit);
    // Of the image kept by kKeepImage; -1 when none is kept.
    virtual int ImageHeight() const;
    virtual int ImageBytesPerPixel() const;
    // Reads the file (reader chosen by the last three characters: "dds", "tga", else Radiance
    // HDR) and uploads it. False, with nothing uploaded, when the file cannot be read.
    virtual bool Load(const std::string& path, int flags);

    // Draws the texture over a rectangle of the 800 x 600 virtual screen (origin top-left, y
    // down). Leaves depth test on with less-or-equal and depth writes on.
    void DrawScreenQuad(float x1, float y1, float x2, float y2);

    unsigned Target() const { return target; }
    unsigned TextureName() const { return textureName; }
    const std::string& Path() const { return path; }
    int Flags() const { return flags; }
    const TextureFile* Image() const { return image.get(); }

protected:
    friend class RenderTarget;

    unsigned target = 0;
    unsigned textureName = 0;
    std::string path;
    std::unique_ptr<TextureFile> image;
    int flags = 0;
};

// Cached 2-D texture for root + name; the flags of the first load stay in force. Null, with
// "Failed to load texture" logged, when the file cannot be loaded (nothing is cached then).
Texture* LoadTexture(const std::string& name, int flags);

// The directory prefixed to every texture name ("data/" until set). Names already cached keep
// their full path as key.
void SetTextureRoot(const std::string& root);
const std::string& TextureRoot();

// Deletes every cached texture and cube map object (not their GL objects, which go with the
// context). For the end of the process and for tests.
void ReleaseTextures();

// Texture units 7 ... 0, as many as the context has: 2-D and cube texturing and coordinate
// generation off, texture matrix identity; model-view matrix mode selected afterwards.
void ResetTextureUnits();

// Drawing in the 800 x 600 virtual screen, y down: saves the projection and model-view matrices,
// sets the projection to that screen, leaves model-view selected, turns depth test and writes off.
void BeginScreenSpace();
// Undoes BeginScreenSpace: depth test (less-or-equal) and writes on, both matrices restored.
void EndScreenSpace();
} // namespace Vantor
