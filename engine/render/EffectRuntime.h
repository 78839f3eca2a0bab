#pragma once
// Private to the effect: the GL side of the effect runtime (programs, uniform locations, render
// states). Only Effect.cpp and EffectRuntime.cpp include this.
#include "engine/render/Effect.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace Vantor
{
struct EffectRuntimeParam
{
    EffectParamDecl decl;
    std::vector<float> value; // components x max(1, arraySize); empty for samplers
    unsigned texture = 0;     // samplers: the bound GL texture name
    int unit = -1;            // samplers: texture image unit
    uint32_t version = 1;     // bumped by every change
};

struct EffectRuntimePass
{
    EffectPassDecl decl;
    unsigned program = 0;           // 0: fixed-function pipeline
    std::vector<int> location;      // per parameter; -1 when the program does not use it
    std::vector<uint32_t> uploaded; // per parameter: the version the program holds
};

struct EffectRuntimeTechnique
{
    std::string name;
    std::vector<EffectRuntimePass> passes;
    bool valid = false;
};

struct Effect::Runtime
{
    std::vector<EffectRuntimeParam> params;
    std::vector<EffectRuntimeTechnique> techniques;
    int appliedPass = -1; // pass whose states SetPassState applied and no reset undid
    std::set<std::string> unknownNames;

    bool Valid(int p) const { return p >= 0 && p < static_cast<int>(params.size()); }

    // Takes parameters, initial values, sampler units and passes from the parsed file.
    void Build(const EffectSource& source);
    // Compiles and links every pass; logs the compiler's messages. True when all passes link.
    bool Validate(EffectRuntimeTechnique& technique, const std::string& effectName);
    // Render states, program, stale uniforms and samplers of one pass.
    void Apply(EffectRuntimePass& pass);
    void Reset(const EffectRuntimePass& pass);
    // A parameter changed: reaches the program at once when the active pass's program is bound.
    void Changed(int parameter, int technique, int currentPass);
    // Binds a program (0: none) and remembers it for the parameter writes; inside a state run
    // binding the bound program again costs nothing.
    static void BindProgram(unsigned program);
    // Effect::BeginStateRun / EndStateRun: what GL holds is remembered, then forgotten.
    static void BeginRun();
    static void EndRun();
    // Deletes the technique's programs; its passes then draw with none.
    void Release(EffectRuntimeTechnique& technique);

private:
    void Upload(EffectRuntimePass& pass, int parameter);
    void BindSampler(const EffectRuntimeParam& param);
};
} // namespace Vantor
