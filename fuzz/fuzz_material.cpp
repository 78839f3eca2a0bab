// Material text on arbitrary bytes, against a fixed effect whose passes need no GL (no
// programs), so parameter lookups, typed values and sampler items are all reached. Texture
// names resolve under a folder that does not exist, so no texture is ever uploaded.
#include "core/Log.h"
#include "engine/render/Effect.h"
#include "engine/render/Material.h"
#include "engine/render/Texture.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unistd.h>

namespace
{
const char kEffect[] = "param float4x4 WorldViewProjection : WorldViewProjection\n"
                       "param float Scale = 1\n"
                       "param float2 Offset\n"
                       "param float3 Direction\n"
                       "param float4 Colour = 1 1 1 1\n"
                       "param sampler2D DiffuseMap\n"
                       "param samplerRECT Screen\n"
                       "technique Plain\n{\n    pass\n    {\n        blend on SrcAlpha OneMinusSrcAlpha\n"
                       "    }\n}\n";

char dir[] = "/tmp/zarnok_fuzz_material_XXXXXX";

void RemoveFolder()
{
    std::remove((std::string(dir) + "/fuzz.fx").c_str());
    rmdir(dir);
}

bool Setup()
{
    if (!mkdtemp(dir))
        return false;
    std::atexit(RemoveFolder);
    std::string root = std::string(dir) + "/";
    FILE* f = std::fopen((root + "fuzz.fx").c_str(), "wb");
    if (!f)
        return false;
    std::fwrite(kEffect, 1, sizeof kEffect - 1, f);
    std::fclose(f);
    Vantor::EffectCache().SetRoot(root);
    Vantor::SetTextureRoot("/nonexistent-zarnok-fuzz/");
    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool ready = Setup();
    if (!ready)
        return 0;
    SetLogSink([](const std::string&) {});
    Vantor::Material material;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    if (material.LoadFromText("fuzz.mat", text))
        for (int i = 0; i < material.PassCount(); ++i)
            material.VertexFormat(i);
    return 0;
}
