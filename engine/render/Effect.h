#pragma once
#include "core/Array.h"
#include "engine/math/Matrix4.h"
#include "engine/math/Vector3.h"
#include "engine/render/EffectParser.h"
#include "engine/render/Resource.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace Vantor
{
// Engine values an effect parameter can be bound to by its semantic (compared without regard
// to case). The numbers are fixed: other code stores and compares them.
enum EffectSemantic
{
    kSemanticProjection = 0,
    kSemanticWorld = 1,
    kSemanticWorldInverse = 2,
    kSemanticWorldInverseTranspose = 3,
    kSemanticView = 4,
    kSemanticViewInverseTranspose = 5,
    kSemanticViewInverse = 6,
    kSemanticWorldView = 7,
    kSemanticWorldViewInverseTranspose = 8,
    kSemanticWorldViewInverse = 9,
    kSemanticWorldViewProjection = 10,
    kSemanticWorldViewProjectionInverseTranspose = 11,
    kSemanticProjectorProjection = 12,
    kSemanticProjectorView = 13,
    kSemanticProjectorViewProjection = 14,
    kSemanticProjectorViewProjectionIT = 15,
    kSemanticProjectorViewIT = 16,
    kSemanticProjectorViewInv = 17,
    kSemanticProjectorWorldViewProjection = 18,
    kSemanticProjectorProjectionTexture = 19,
    kSemanticProjectorViewTexture = 20,
    kSemanticProjectorViewProjectionTexture = 21,
    kSemanticProjectorViewProjectionITTexture = 22,
    kSemanticProjectorViewITTexture = 23,
    kSemanticProjectorViewInvTexture = 24,
    kSemanticProjectorWorldViewProjectionTexture = 25,
    kSemanticBones = 26,
    kSemanticEyePosition = 27,
    kSemanticEyeDirection = 28,
    kSemanticLightPosition = 29,
    kSemanticAmbientColour = 30,
    kSemanticDiffuseColour = 31,
    kSemanticSpecularColour = 32,
    kSemanticSpecularPower = 33,
    kSemanticTime = 34,
};

// Kind of a semantic string (any case), or -1 when it is not one of the table.
int EffectSemanticKind(const std::string& semantic);

// What a projector hands to an effect: its camera's view and projection matrices.
struct EffectProjector
{
    Matrix4 view;
    Matrix4 projection;
};

// A shader effect file (docs/effect-format.md) with one chosen technique. Parameter values live
// on the effect: a value set before a pass starts reaches the pass's program when SetPassState
// runs; a value set while the pass's program is bound reaches it at once. Parameters are
// addressed by handle, their index in declaration order; -1 is "no parameter" and is ignored by
// every setter. Main thread only, with the GL context current.
class Effect : public Resource
{
public:
    struct Binding
    {
        int kind = -1;
        int parameter = -1;
    };

    Effect();
    ~Effect() override;

    // Reads the file and hands it to LoadFromText.
    bool Load(const std::string& path) override;
    // Parses, compiles every technique and chooses the first that validates; path names the
    // effect in log lines. Logs and returns false on any failure.
    bool LoadFromText(const std::string& path, std::string_view text);

    // Pass protocol: 0, 1, ... for the passes of the chosen technique, then -1, then 0 again.
    int NextPass();
    // Applies the current pass's render states, binds its program and brings its parameters and
    // samplers up to date.
    void SetPassState();
    // Puts the states the current (or last applied) pass named back to OpenGL's initial values
    // and unbinds the program.
    void ResetPassState();

    void SetObjectParameters(const Matrix4& projection, const Matrix4& view, const Matrix4& world,
                             const Vector3& eyePosition);
    void SetTime(float seconds);
    // The k-th LightPosition parameter gets positions[k] for k < count; later ones keep theirs.
    void SetLights(const Vector3* positions, int count);
    void SetProjectors(const EffectProjector* projectors, int count);
    // Every Bones parameter gets count matrices (clamped to its array size).
    void SetBones(const Matrix4* matrices, int count);

    // Parameters by handle.
    int ParameterCount() const;
    int GetParameter(const std::string& name) const;
    const std::string& ParameterName(int parameter) const;
    const std::string& ParameterSemantic(int parameter) const;
    EffectParamType ParameterType(int parameter) const;
    // Value of a string annotation, empty when the parameter has none of that key.
    std::string ParameterAnnotation(int parameter, const std::string& key) const;
    // Texture image unit of a sampler parameter, -1 for other types.
    int SamplerUnit(int parameter) const;
    // Copies up to count floats into the parameter (fewer when it holds fewer).
    void SetFloats(int parameter, const float* values, int count);
    void SetFloat(int parameter, float value) { SetFloats(parameter, &value, 1); }
    void SetMatrix(int parameter, const Matrix4& m) { SetFloats(parameter, m.m, 16); }
    void SetMatrixArray(int parameter, const Matrix4* matrices, int count);
    // Binds an OpenGL texture name (0 = none) to a sampler parameter's unit.
    void SetTexture(int parameter, unsigned glTexture);
    // Current value of a number parameter (null for samplers and bad handles).
    const float* ParameterValue(int parameter) const;

    // By name: a name the effect does not declare is logged once and ignored.
    void SetFloat(const std::string& name, float value);
    void SetFloats(const std::string& name, const float* values, int count);
    void SetVector(const std::string& name, float x, float y, float z, float w);
    void SetMatrix(const std::string& name, const Matrix4& m);
    void SetTexture(const std::string& name, unsigned glTexture);

    const Array<Binding>& Bindings() const { return bindings; }
    bool UsesLights() const { return usesLights; }
    // Whether a parameter follows the layer's time (an animated surface).
    bool UsesTime() const;
    bool UsesProjectors() const { return usesProjectors; }
    bool Skinned() const { return skinned; }
    int PassIndex() const { return passIndex; }
    int PassCount() const;
    const std::string& TechniqueName() const;

    // The effect runtime's error channel: logs "<text>\n". Every later runtime fault (a bad
    // handle, an unknown name) goes through it.
    static void ReportError(const std::string& text);
    // Leaves OpenGL without a program. Code outside the effects that needs the fixed pipeline
    // calls this instead of binding program 0 itself, so the effects know what is bound.
    static void UnbindProgram();
    // A run of passes whose render states, program and sampler textures OpenGL keeps between
    // them: between the two calls a pass sets only what differs from what the passes before it
    // left, so a state, program or texture set again to what it is costs no GL call. Inside a
    // run nothing but the effects may change those (code that does calls BeginStateRun again,
    // which forgets what is known); outside one every pass sets all it declares. The render
    // layer's Draw is one run.
    static void BeginStateRun();
    static void EndStateRun();

    struct Runtime; // GL objects and values, Effect.cpp

private:
    int Lookup(const std::string& name);

    Array<Binding> bindings;
    int passIndex = -1;
    int currentPass = -1; // index in the technique; -1 when no pass is active
    int technique = -1;
    bool usesLights = false;
    bool usesProjectors = false;
    bool skinned = false;
    std::unique_ptr<Runtime> runtime;
};

// The effect cache (root "data/"; the frame's data path may replace it). Names already cached
// keep their full path as key.
ResourceCache<Effect>& EffectCache();
Effect* LoadEffect(const std::string& name);
void SetEffectRoot(const std::string& root);
} // namespace Vantor
