#pragma once
// The effect text format (docs/effect-format.md) as plain data, and its parser. No OpenGL calls
// happen here, so the parser can be tested and fuzzed without a context; render-state values are
// kept as the OpenGL enums they stand for.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace Vantor
{
enum class EffectParamType
{
    Float,
    Float2,
    Float3,
    Float4,
    Float4x4,
    Sampler2D,
    SamplerRect,
    SamplerCube,
};

// Floats held by one element of a parameter of this type (0 for samplers).
int EffectParamComponents(EffectParamType type);
bool EffectParamIsSampler(EffectParamType type);

struct EffectAnnotation
{
    std::string key;
    std::string value;
};

struct EffectParamDecl
{
    std::string name;
    std::string semantic; // empty when none
    EffectParamType type = EffectParamType::Float;
    int arraySize = 0;           // 0: a single value; N: float4x4 Name[N]
    std::vector<float> defaults; // empty: every component starts at 0
    std::vector<EffectAnnotation> annotations;
    int line = 0;
};

// Render states of one pass; a state is applied only when its has-flag is set.
struct EffectPassDecl
{
    std::string name;
    int line = 0;

    bool hasBlend = false;
    bool blend = false;
    unsigned blendSrc = 1; // GL_ONE
    unsigned blendDst = 0; // GL_ZERO
    bool hasDepthTest = false;
    bool depthTest = false;
    bool hasDepthFunc = false;
    unsigned depthFunc = 0x0201; // GL_LESS
    bool hasDepthWrite = false;
    bool depthWrite = true;
    bool hasCull = false;
    bool cull = false;
    unsigned cullFace = 0x0405; // GL_BACK
    bool hasAlphaTest = false;
    bool alphaTest = false;
    unsigned alphaFunc = 0x0207; // GL_ALWAYS
    float alphaRef = 0.0f;

    bool hasVertex = false;
    std::string vertexSource;
    int vertexLine = 0; // file line of the first source line
    bool hasFragment = false;
    std::string fragmentSource;
    int fragmentLine = 0;
};

struct EffectTechniqueDecl
{
    std::string name;
    int line = 0;
    std::vector<EffectPassDecl> passes;
};

struct EffectSource
{
    std::vector<EffectParamDecl> params;
    std::vector<EffectTechniqueDecl> techniques;
};

// Limits of the format; the parser rejects a file that exceeds one.
constexpr size_t kEffectMaxFileBytes = 1 << 20;
constexpr size_t kEffectMaxLineChars = 1024;
constexpr size_t kEffectMaxNameChars = 63;
constexpr int kEffectMaxParams = 256;
constexpr int kEffectMaxArraySize = 256;
constexpr int kEffectMaxSamplers = 16;
constexpr int kEffectMaxTechniques = 64;
constexpr int kEffectMaxPasses = 16;

// Parses a whole effect file. On failure returns false, leaves out in an unspecified state and
// sets listing to "<fileName>(<line>): error: <reason>\n" for the first fault found.
bool ParseEffectSource(std::string_view text, const std::string& fileName, EffectSource& out,
                       std::string& listing);
} // namespace Vantor
