#pragma once
#include "engine/render/Texture.h"

#include <string>

namespace Vantor
{
// A cube map built from six image files in the GL face order +X, -X, +Y, -Y, +Z, -Z. Its path
// is the six face paths joined with "#". Bound with reflection-map texture-coordinate generation.
class TextureCube : public Texture
{
public:
    void Bind(int unit) override;
    // Always true: a face whose file fails is logged and left empty, the cube still exists.
    virtual bool LoadCube(const std::string& p0, const std::string& p1, const std::string& p2,
                          const std::string& p3, const std::string& p4, const std::string& p5);
};

// Cached cube map for the six names, each prefixed with the texture root.
TextureCube* LoadTextureCube(const std::string& n0, const std::string& n1, const std::string& n2,
                             const std::string& n3, const std::string& n4, const std::string& n5);
TextureCube* LoadTextureCube(const std::string (&names)[6]);
} // namespace Vantor
