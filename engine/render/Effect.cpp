/*
 * Turns effect source text into a technique that can draw, and feeds its parameters. Load reads a
 * file for LoadFromText, which parses the text, builds it in the Runtime object, keeps the first
 * technique that validates and notes which parameters carry a known semantic. A draw loops on
 * NextPass, with SetPassState before the geometry and ResetPassState after it. Values come in by
 * semantic, by handle or by name, and SetFloats, SetMatrixArray and SetTexture store them and tell
 * the runtime. A handle is an index into the runtime's parameter list, with -1 for none.
 */
#include "engine/render/Effect.h"

#include "core/Log.h"
#include "engine/render/EffectRuntime.h"
#include "engine/render/GLFunctions.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <strings.h>
#include <vector>

namespace Vantor
{
namespace
{
// EffectSemanticKind returns a position in this table, and the code below compares it with the
// kSemantic constants. The order here must therefore match theirs: a name put in the middle shifts
// the kinds after it.
const char* const kSemanticNames[] = {
    "Projection",
    "World",
    "WorldInverse",
    "WorldInverseTranspose",
    "View",
    "ViewInverseTranspose",
    "ViewInverse",
    "WorldView",
    "WorldViewInverseTranspose",
    "WorldViewInverse",
    "WorldViewProjection",
    "WorldViewProjectionInverseTranspose",
    "ProjectorProjection",
    "ProjectorView",
    "ProjectorViewProjection",
    "ProjectorViewProjectionIT",
    "ProjectorViewIT",
    "ProjectorViewInv",
    "ProjectorWorldViewProjection",
    "ProjectorProjectionTexture",
    "ProjectorViewTexture",
    "ProjectorViewProjectionTexture",
    "ProjectorViewProjectionITTexture",
    "ProjectorViewITTexture",
    "ProjectorViewInvTexture",
    "ProjectorWorldViewProjectionTexture",
    "Bones",
    "EyePosition",
    "EyeDirection",
    "LightPosition",
    "AmbientColour",
    "DiffuseColour",
    "SpecularColour",
    "SpecularPower",
    "Time",
};

// Texture bias for projected textures; its depth row is zero.
Matrix4 TextureBias()
{
    // Maps clip space to texture space for row vectors: x becomes 0.5 x + 0.5 w, and y likewise.
    // With w = 1, -1 goes to 0 and 1 goes to 1.
    Matrix4 b = Matrix4::Zero();
    b[0] = 0.5f;
    b[5] = 0.5f;
    b[12] = 0.5f;
    b[13] = 0.5f;
    b[15] = 1.0f;
    return b;
}

// The getters that return a reference hand this out when there is nothing to name, so the
// reference stays valid after the call.
const std::string kEmpty;

// Files beyond the format's limit are read only far enough for the parser to refuse them.
bool ReadFileBounded(const std::string& path, std::string& text)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    text.clear();
    char chunk[16384];
    size_t n = 0;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
    {
        text.append(chunk, n);
        // Tested after the append, so the text can pass the limit by up to one chunk. It has to
        // end up over the limit, or the parser would take a cut-off file for a whole one.
        if (text.size() > kEffectMaxFileBytes)
            break;
    }
    std::fclose(f);
    return true;
}
} // namespace

int EffectSemanticKind(const std::string& semantic)
{
    // Case does not matter: "WORLDVIEW" matches "WorldView" and gives 7.
    for (int k = 0; k < static_cast<int>(sizeof kSemanticNames / sizeof kSemanticNames[0]); ++k)
        if (strcasecmp(semantic.c_str(), kSemanticNames[k]) == 0)
            return k;
    return -1;
}

void Effect::ReportError(const std::string& text)
{
    WriteLog("%s\n", text.c_str());
}

void Effect::UnbindProgram()
{
    Runtime::BindProgram(0);
}

void Effect::BeginStateRun()
{
    Runtime::BeginRun();
}

void Effect::EndStateRun()
{
    Runtime::EndRun();
}

Effect::Effect() : runtime(new Runtime())
{
}

// GL objects stay alive: effects live until the process ends, and the context may already be
// gone when a cache is emptied.
Effect::~Effect() = default;

bool Effect::Load(const std::string& path)
{
    std::string text;
    if (!ReadFileBounded(path, text))
    {
        // LoadFromText is not reached on this path, so the name and the first log line are set
        // here as well.
        name = path;
        WriteLog("Loading effect: %s\n", path.c_str());
        WriteLog("Call to cgCreateEffectFromFile failed\n%s", (path + ": error: cannot open file\n").c_str());
        return false;
    }
    return LoadFromText(path, text);
}

bool Effect::LoadFromText(const std::string& path, std::string_view text)
{
    name = path;
    WriteLog("Loading effect: %s\n", path.c_str());

    EffectSource source;
    std::string listing;
    if (!ParseEffectSource(text, path, source, listing))
    {
        WriteLog("Call to cgCreateEffectFromFile failed\n%s", listing.c_str());
        return false;
    }
    runtime->Build(source);

    // A technique that fails is only logged here. Loading fails further down, and only if none is
    // left, so an effect can list simpler techniques as fallbacks.
    for (EffectRuntimeTechnique& t : runtime->techniques)
        if (!runtime->Validate(t, path))
            WriteLog("Technique %s did not validate.\n", t.name.c_str());

    // The first valid technique in list order wins. If 0 fails and both 1 and 2 validate, 1 is
    // chosen and 2 is released below.
    technique = -1;
    for (int i = 0; i < static_cast<int>(runtime->techniques.size()); ++i)
        if (runtime->techniques[i].valid)
        {
            technique = i;
            break;
        }
    if (technique < 0)
    {
        WriteLog("No valid techniques found.\n");
        return false;
    }
    // Only the chosen technique ever draws: the programs of the others would live on unused.
    for (int i = 0; i < static_cast<int>(runtime->techniques.size()); ++i)
        if (i != technique)
            runtime->Release(runtime->techniques[i]);

    // Records the semantic parameters once, so that the per-object setters walk this short list
    // instead of comparing strings. Parameters with no semantic, or an unknown one, get no binding
    // and have to be set by handle or name.
    for (int i = 0; i < static_cast<int>(runtime->params.size()); ++i)
    {
        const EffectParamDecl& decl = runtime->params[i].decl;
        if (decl.semantic.empty())
            continue;
        // A parameter called "bones" counts as the bone array whatever its semantic says, but the
        // test above still requires it to have one.
        int kind =
            strcasecmp(decl.name.c_str(), "bones") == 0 ? kSemanticBones : EffectSemanticKind(decl.semantic);
        if (kind < 0)
            continue;
        bindings.Push({kind, i});
        if (kind == kSemanticLightPosition)
            usesLights = true;
        // A range test: the projector kinds must stay contiguous, between these two constants.
        if (kind >= kSemanticProjectorProjection && kind <= kSemanticProjectorWorldViewProjectionTexture)
            usesProjectors = true;
        if (kind == kSemanticBones)
            skinned = true;
    }
    return true;
}

// Steps to the next pass and returns -1 after the last, which also rewinds. With two passes the
// calls give 0, 1, -1 and then 0 again. A loop left early does not rewind, so the next one would
// go on from the middle.
int Effect::NextPass()
{
    int count = PassCount();
    if (count <= 0)
    {
        passIndex = -1;
        currentPass = -1;
        return -1;
    }
    passIndex = passIndex < 0 ? 0 : passIndex + 1;
    if (passIndex >= count)
        passIndex = -1;
    currentPass = passIndex;
    return passIndex;
}

void Effect::SetPassState()
{
    if (technique < 0 || currentPass < 0)
        return;
    runtime->Apply(runtime->techniques[technique].passes[currentPass]);
    // Remembered so that ResetPassState can still find the pass once NextPass has run off the end
    // and currentPass is -1.
    runtime->appliedPass = currentPass;
}

void Effect::ResetPassState()
{
    int pass = currentPass >= 0 ? currentPass : runtime->appliedPass;
    if (technique < 0 || pass < 0)
        return;
    runtime->Reset(runtime->techniques[technique].passes[pass]);
    runtime->appliedPass = -1;
}

// Computes just the matrices this effect has bound, so an effect without inverses pays for none.
// Vectors are rows, so products read left to right: world, then view, then projection.
void Effect::SetObjectParameters(const Matrix4& projection, const Matrix4& view, const Matrix4& world,
                                 const Vector3& eyePosition)
{
    for (const Binding& b : bindings)
    {
        Matrix4 m;
        switch (b.kind)
        {
        case kSemanticProjection:
            m = projection;
            break;
        case kSemanticWorld:
            m = world;
            break;
        case kSemanticWorldInverse:
            m = world.Inverse();
            break;
        case kSemanticWorldInverseTranspose:
            m = world.Inverse().Transposed();
            break;
        case kSemanticView:
            m = view;
            break;
        case kSemanticViewInverseTranspose:
            m = view.Inverse().Transposed();
            break;
        case kSemanticViewInverse:
            m = view.Inverse();
            break;
        case kSemanticWorldView:
            m = world * view;
            break;
        case kSemanticWorldViewInverseTranspose:
            m = (world * view).Inverse().Transposed();
            break;
        case kSemanticWorldViewInverse:
            m = (world * view).Inverse();
            break;
        case kSemanticWorldViewProjection:
            m = world * view * projection;
            break;
        case kSemanticWorldViewProjectionInverseTranspose:
            m = (world * view * projection).Inverse().Transposed();
            break;
        case kSemanticEyePosition:
        {
            float v[3] = {eyePosition.x, eyePosition.y, eyePosition.z};
            SetFloats(b.parameter, v, 3);
            // Vectors are already stored at this point; continue skips the matrix upload after the
            // switch.
            continue;
        }
        case kSemanticEyeDirection:
        {
            // The camera looks down its negative z axis, which is the negated third column of the
            // view matrix. An identity view gives (0, 0, -1).
            float v[3] = {-view.At(0, 2), -view.At(1, 2), -view.At(2, 2)};
            SetFloats(b.parameter, v, 3);
            continue;
        }
        default:
            // Lights, projectors, bones and time have setters of their own, so their bindings are
            // passed over here.
            continue;
        }
        SetMatrix(b.parameter, m);
    }
}

bool Effect::UsesTime() const
{
    for (const Binding& b : bindings)
        if (b.kind == kSemanticTime)
            return true;
    return false;
}

void Effect::SetTime(float seconds)
{
    for (const Binding& b : bindings)
        if (b.kind == kSemanticTime)
            SetFloat(b.parameter, seconds);
}

// Lights are matched by order: the first LightPosition parameter takes positions[0], the next
// positions[1]. With three such parameters and two lights, the third keeps its old value.
void Effect::SetLights(const Vector3* positions, int count)
{
    int k = 0;
    for (const Binding& b : bindings)
    {
        if (b.kind != kSemanticLightPosition)
            continue;
        if (k >= count || !positions)
            break;
        float v[3] = {positions[k].x, positions[k].y, positions[k].z};
        SetFloats(b.parameter, v, 3);
        ++k;
    }
}

void Effect::SetProjectors(const EffectProjector* projectors, int count)
{
    if (!projectors || count <= 0)
        return;
    static const Matrix4 bias = TextureBias();
    const int kinds[] = {kSemanticProjectorViewProjection, kSemanticProjectorWorldViewProjection,
                         kSemanticProjectorViewProjectionTexture,
                         kSemanticProjectorWorldViewProjectionTexture};
    for (int kind : kinds)
    {
        // The count restarts for each kind, so projector 0 feeds the first parameter of every kind
        // listed.
        int k = 0;
        for (const Binding& b : bindings)
        {
            if (b.kind != kind)
                continue;
            if (k >= count)
                break;
            Matrix4 m = projectors[k].view * projectors[k].projection;
            // ProjectorWorldViewProjection stays in clip space; the other three kinds are moved to
            // the 0 to 1 range for texture lookups.
            if (kind != kSemanticProjectorWorldViewProjection)
                m = m * bias;
            SetMatrix(b.parameter, m);
            ++k;
        }
    }
}

void Effect::SetBones(const Matrix4* matrices, int count)
{
    for (const Binding& b : bindings)
        if (b.kind == kSemanticBones)
            SetMatrixArray(b.parameter, matrices, count);
}

int Effect::ParameterCount() const
{
    return static_cast<int>(runtime->params.size());
}

// A linear search by exact, case-sensitive name. Code that sets a parameter often can keep the
// handle, as the name overloads search again on each call.
int Effect::GetParameter(const std::string& n) const
{
    for (int i = 0; i < ParameterCount(); ++i)
        if (runtime->params[i].decl.name == n)
            return i;
    return -1;
}

const std::string& Effect::ParameterName(int p) const
{
    return runtime->Valid(p) ? runtime->params[p].decl.name : kEmpty;
}

const std::string& Effect::ParameterSemantic(int p) const
{
    return runtime->Valid(p) ? runtime->params[p].decl.semantic : kEmpty;
}

EffectParamType Effect::ParameterType(int p) const
{
    // Float is also the answer for a bad handle, so the type alone does not show that a parameter
    // exists.
    return runtime->Valid(p) ? runtime->params[p].decl.type : EffectParamType::Float;
}

std::string Effect::ParameterAnnotation(int p, const std::string& key) const
{
    if (!runtime->Valid(p))
        return std::string();
    for (const EffectAnnotation& a : runtime->params[p].decl.annotations)
        if (a.key == key)
            return a.value;
    return std::string();
}

int Effect::SamplerUnit(int p) const
{
    return runtime->Valid(p) ? runtime->params[p].unit : -1;
}

// Points into the parameter's own storage, which the setters overwrite in place: a later set shows
// through the pointer.
const float* Effect::ParameterValue(int p) const
{
    if (!runtime->Valid(p) || runtime->params[p].value.empty())
        return nullptr;
    return runtime->params[p].value.data();
}

void Effect::SetFloats(int p, const float* values, int count)
{
    // Handle -1 is ignored silently, so callers can set parameters an effect lacks. Other bad
    // handles are reported as mistakes.
    if (p == -1 || !values || count <= 0)
        return;
    if (!runtime->Valid(p))
    {
        ReportError(name + ": invalid parameter handle " + std::to_string(p));
        return;
    }
    EffectRuntimeParam& param = runtime->params[p];
    // Clamped to the parameter's size: four values for a three-float parameter store the first
    // three.
    size_t n = std::min(static_cast<size_t>(count), param.value.size());
    if (n == 0)
        return;
    // The same value again (the eye position for every object of a frame) needs no upload.
    if (std::memcmp(values, param.value.data(), n * sizeof(float)) == 0)
        return;
    std::copy(values, values + n, param.value.begin());
    // The runtime is told the technique and current pass along with the parameter, because values
    // may change between SetPassState and the draw.
    runtime->Changed(p, technique, currentPass);
}

void Effect::SetMatrixArray(int p, const Matrix4* matrices, int count)
{
    if (p == -1 || !matrices || count <= 0)
        return;
    if (!runtime->Valid(p))
    {
        ReportError(name + ": invalid parameter handle " + std::to_string(p));
        return;
    }
    EffectRuntimeParam& param = runtime->params[p];
    // Rounds down to whole matrices. Sixty matrices for a parameter of 640 floats store 40, and a
    // parameter under 16 floats stores none.
    size_t n = std::min(static_cast<size_t>(count) * 16, param.value.size()) / 16;
    for (size_t i = 0; i < n; ++i)
        std::copy(matrices[i].m, matrices[i].m + 16, param.value.begin() + i * 16);
    // There is no comparison with the old values here, unlike SetFloats, so each call that stores
    // a matrix counts as a change.
    if (n > 0)
        runtime->Changed(p, technique, currentPass);
}

void Effect::SetTexture(int p, unsigned glTexture)
{
    if (p == -1)
        return;
    // A negative unit marks a parameter that is not a sampler.
    if (!runtime->Valid(p) || runtime->params[p].unit < 0)
    {
        ReportError(name + ": parameter " + std::to_string(p) + " is not a sampler");
        return;
    }
    runtime->params[p].texture = glTexture;
    runtime->Changed(p, technique, currentPass);
}

int Effect::Lookup(const std::string& n)
{
    int p = GetParameter(n);
    // Each unknown name is reported once, so a lookup made every frame does not flood the log. The
    // size is tested before the insert, which stops both the set and the messages at 64 names.
    if (p < 0 && runtime->unknownNames.size() < 64 && runtime->unknownNames.insert(n).second)
        ReportError(name + ": no parameter named " + n);
    return p;
}

void Effect::SetFloat(const std::string& n, float value)
{
    SetFloat(Lookup(n), value);
}

void Effect::SetFloats(const std::string& n, const float* values, int count)
{
    SetFloats(Lookup(n), values, count);
}

void Effect::SetVector(const std::string& n, float x, float y, float z, float w)
{
    float v[4] = {x, y, z, w};
    // A parameter with fewer than four floats takes the leading ones, so w is dropped for a
    // three-float vector.
    SetFloats(Lookup(n), v, 4);
}

void Effect::SetMatrix(const std::string& n, const Matrix4& m)
{
    SetMatrix(Lookup(n), m);
}

void Effect::SetTexture(const std::string& n, unsigned glTexture)
{
    SetTexture(Lookup(n), glTexture);
}

int Effect::PassCount() const
{
    // Zero without a valid technique, which makes NextPass return -1 at once and a draw loop run
    // no passes.
    return technique < 0 ? 0 : static_cast<int>(runtime->techniques[technique].passes.size());
}

const std::string& Effect::TechniqueName() const
{
    return technique < 0 ? kEmpty : runtime->techniques[technique].name;
}

ResourceCache<Effect>& EffectCache()
{
    // Built on first use, so it does not depend on the order in which static objects are
    // initialised. LoadEffect and SetEffectRoot share this one cache.
    static ResourceCache<Effect> cache;
    return cache;
}

Effect* LoadEffect(const std::string& name)
{
    return EffectCache().Get(name);
}

void SetEffectRoot(const std::string& root)
{
    EffectCache().SetRoot(root);
}
} // namespace Vantor
