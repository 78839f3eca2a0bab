#pragma once
#include "core/Array.h"
#include "engine/render/Resource.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace Vantor
{
class Effect;
class MaterialTokens;
class Texture;

// One parameter value of a pass: a texture for a sampler (kind 0; null for a render target) or
// 1 to 4 floats (kind = their number).
struct MaterialValue
{
    int parameter = -1; // effect parameter handle
    int kind = 0;
    Texture* texture = nullptr; // cache-owned
    float values[4] = {0, 0, 0, 0};
};

// Values and vertex arrays for one pass of the effect's technique.
struct MaterialPass
{
    // Vertex arrays the pass uses (VertexFormatBits of Mesh.h); all but the second texture
    // coordinates unless the file says otherwise.
    static constexpr uint32_t kDefaultVertexFormat = 255;

    uint32_t vertexFormat = kDefaultVertexFormat;
    Array<MaterialValue*> values; // owned by the material
};

// A ".mat" file: an effect, a render order and per-pass parameter values. Shared through the
// material cache (LoadMaterial); immutable after loading; lives until the process ends. Main
// thread only.
class Material : public Resource
{
public:
    Material() = default;
    ~Material() override;
    Material(const Material&) = delete;
    Material& operator=(const Material&) = delete;

    // Reads the file and hands it to LoadFromText; a file that cannot be opened logs
    // "ERROR: Failed to load material".
    bool Load(const std::string& path) override;
    // Parses a material; effects and textures come from their caches. Logs and returns false
    // on any error.
    bool LoadFromText(const std::string& path, std::string_view text);

    // Hands the values of pass record passIndex to the effect (nothing for a pass the file
    // has no block for).
    void SetPassParameters(int passIndex);
    // Resets the effect's current pass.
    void ResetPassState();

    Effect* GetEffect() const { return effect; }
    int RenderOrder() const { return renderOrder; }
    int PassCount() const { return passes.count; }
    const MaterialPass& Pass(int i) const { return passes[i]; }
    // Vertex format of pass passIndex, the default for a pass without a block.
    uint32_t VertexFormat(int passIndex) const;

private:
    bool ReadPass(MaterialTokens& tokens);

    Effect* effect = nullptr;
    Array<MaterialPass> passes;
    int32_t renderOrder = 0;
};

// Bit set of the vertex-array words ("position", "normal", ...) found anywhere in text.
uint32_t ParseVertexFormat(std::string_view text);

// The material cache (root "data/"; the frame's data path may replace it). The effects a
// material names come from the effect cache under its own root.
ResourceCache<Material>& MaterialCache();
Material* LoadMaterial(const std::string& name);
void SetMaterialRoot(const std::string& root);
} // namespace Vantor
