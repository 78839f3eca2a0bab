/*
 * Turns a parsed effect into OpenGL programs, then switches render states, programs, uniforms and
 * textures as passes start and end. Build copies the declarations into runtime records, Validate
 * compiles and links one technique's passes, and Apply puts a pass into effect; Changed carries a
 * later parameter write to the running pass. Version counters tie parameters to programs: a write
 * bumps the parameter's, and a pass uploads where its own copy differs. Two function-local
 * statics, the bound program and the state record, are shared by every effect and start afresh
 * when the context generation changes.
 */
#include "engine/render/EffectRuntime.h"

#include "engine/render/GLFunctions.h"

#include <SDL2/SDL_opengl.h>
#include <algorithm>
#include <utility>

namespace Vantor
{
namespace
{
// Compiler logs can be long; the first part names the fault.
constexpr size_t kMaxLogChars = 4096;

// The program the runtime last bound, for the context of that generation. Every program change
// of the engine goes through BindProgram, so a parameter write needs no GL query to know whether
// its pass's program is the bound one.
struct BoundProgram
{
    int generation = -1;
    GLuint program = 0;
};

BoundProgram& Bound()
{
    static BoundProgram bound;
    if (bound.generation != gl::ContextGeneration())
    {
        bound.generation = gl::ContextGeneration();
        // A new context starts with program 0 in use. A name kept from the earlier context could
        // be mistaken for a program of the new one.
        bound.program = 0;
    }
    return bound;
}

// A value OpenGL holds, as far as the passes of a state run know it.
template <typename T> struct Known
{
    // While this is false, value means nothing: Same(false) on a fresh Known<bool> returns false
    // although value is already false, so the first setting of a run reaches OpenGL.
    bool known = false;
    T value{};

    // True when the value is known to be v already; otherwise records v as what GL will hold.
    bool Same(const T& v)
    {
        if (known && value == v)
            return true;
        // Recorded before the GL call is made, so a caller that gets false must go on to make that
        // call.
        known = true;
        value = v;
        return false;
    }
};

// Sampler textures are remembered for this many units, each for every sampler target.
constexpr int kRecordedUnits = 16;

// What the passes of the current state run left in OpenGL (Effect::BeginStateRun). Outside a
// run nothing is known, so every pass sets all it declares.
struct StateRecord
{
    int generation = -1;
    bool run = false;
    Known<bool> blend, depthTest, depthMask, cull, alphaTest;
    Known<std::pair<GLenum, GLenum>> blendFunc;
    Known<GLenum> depthFunc, cullFace;
    Known<std::pair<GLenum, float>> alphaFunc;
    Known<int> activeUnit;
    // OpenGL keeps one binding per target in each unit, so binding a cube map leaves the unit's
    // 2-D entry valid.
    Known<GLuint> textures[kRecordedUnits][3]; // 2-D, rectangle, cube
};

StateRecord& Record()
{
    static StateRecord record;
    if (record.generation != gl::ContextGeneration())
    {
        // The fresh record has run false, so a context change in the middle of a run also ends the
        // run.
        record = StateRecord();
        record.generation = gl::ContextGeneration();
    }
    return record;
}

// Inside a run a value known to be set already is not set again.
template <typename T> bool NeedsSetting(Known<T>& known, const T& value)
{
    StateRecord& r = Record();
    // Returns before Same, so nothing is recorded outside a run.
    if (!r.run)
        return true;
    return !known.Same(value);
}

void SetCapability(Known<bool>& known, GLenum capability, bool on)
{
    if (NeedsSetting(known, on))
        on ? glEnable(capability) : glDisable(capability);
}

void SetBlendFunc(GLenum src, GLenum dst)
{
    // The factors are compared as a pair because glBlendFunc sets both: a change to dst alone
    // still makes the call.
    if (NeedsSetting(Record().blendFunc, std::make_pair(src, dst)))
        glBlendFunc(src, dst);
}

void SetDepthFunc(GLenum func)
{
    if (NeedsSetting(Record().depthFunc, func))
        glDepthFunc(func);
}

void SetDepthMask(bool on)
{
    if (NeedsSetting(Record().depthMask, on))
        glDepthMask(on ? GL_TRUE : GL_FALSE);
}

void SetCullFace(GLenum face)
{
    if (NeedsSetting(Record().cullFace, face))
        glCullFace(face);
}

void SetAlphaFunc(GLenum func, float ref)
{
    if (NeedsSetting(Record().alphaFunc, std::make_pair(func, ref)))
        glAlphaFunc(func, ref);
}

int TargetSlot(GLenum target)
{
    // The result is the second index into StateRecord::textures.
    return target == GL_TEXTURE_RECTANGLE_ARB ? 1 : target == GL_TEXTURE_CUBE_MAP ? 2 : 0;
}

bool HaveGLSL()
{
    // gl::ActiveTexture is not required here because BindSampler can do without it on unit 0.
    return gl::CreateShader && gl::ShaderSource && gl::CompileShader && gl::GetShaderiv &&
           gl::GetShaderInfoLog && gl::DeleteShader && gl::CreateProgram && gl::AttachShader &&
           gl::LinkProgram && gl::GetProgramiv && gl::GetProgramInfoLog && gl::DeleteProgram &&
           gl::UseProgram && gl::GetUniformLocation && gl::Uniform1i && gl::Uniform1fv && gl::Uniform2fv &&
           gl::Uniform3fv && gl::Uniform4fv && gl::UniformMatrix4fv;
}

const char* GLSLType(EffectParamType type)
{
    switch (type)
    {
    case EffectParamType::Float:
        return "float";
    case EffectParamType::Float2:
        return "vec2";
    case EffectParamType::Float3:
        return "vec3";
    case EffectParamType::Float4:
        return "vec4";
    case EffectParamType::Float4x4:
        return "mat4";
    case EffectParamType::Sampler2D:
        return "sampler2D";
    case EffectParamType::SamplerRect:
        return "sampler2DRect";
    case EffectParamType::SamplerCube:
        return "samplerCube";
    }
    return "float";
}

GLenum SamplerTarget(EffectParamType type)
{
    switch (type)
    {
    case EffectParamType::SamplerRect:
        return GL_TEXTURE_RECTANGLE_ARB;
    case EffectParamType::SamplerCube:
        return GL_TEXTURE_CUBE_MAP;
    // Non-sampler types land here too, but BindSampler is called only for parameters with a unit,
    // which Build gives to samplers alone.
    default:
        return GL_TEXTURE_2D;
    }
}

std::string Clip(std::string log)
{
    // Cut first, then strip, because the cut may itself leave a line feed at the end.
    if (log.size() > kMaxLogChars)
        log.resize(kMaxLogChars);
    while (!log.empty() && (log.back() == '\n' || log.back() == '\0'))
        log.pop_back();
    return log;
}

std::string ShaderLog(GLuint shader)
{
    GLint length = 0;
    gl::GetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    if (length <= 0)
        return std::string();
    // The reported length counts the terminating NUL, so the buffer has room for it and Clip takes
    // it off again.
    std::string log(static_cast<size_t>(length), '\0');
    gl::GetShaderInfoLog(shader, length, nullptr, &log[0]);
    return Clip(log);
}

std::string ProgramLog(GLuint program)
{
    GLint length = 0;
    gl::GetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    if (length <= 0)
        return std::string();
    std::string log(static_cast<size_t>(length), '\0');
    gl::GetProgramInfoLog(program, length, nullptr, &log[0]);
    return Clip(log);
}

// What the runtime puts before every program: the version, the parameters as uniforms and a
// line directive so that compiler messages give the effect file's lines.
std::string Preamble(const std::vector<EffectRuntimeParam>& params, int firstLine)
{
    // GLSL wants #version first and #extension ahead of any declaration, which fixes the order of
    // the blocks below.
    std::string text = "#version 120\n";
    for (const EffectRuntimeParam& p : params)
        if (p.decl.type == EffectParamType::SamplerRect)
        {
            text += "#extension GL_ARB_texture_rectangle : enable\n";
            break;
        }
    for (const EffectRuntimeParam& p : params)
    {
        // Every parameter is declared, used or not, so the effect's own source must not declare it
        // again. A float4x4 named Bones with arraySize 3 becomes "uniform mat4 Bones[3];".
        text += "uniform ";
        text += GLSLType(p.decl.type);
        text += ' ';
        text += p.decl.name;
        if (p.decl.arraySize > 0)
            text += "[" + std::to_string(p.decl.arraySize) + "]";
        text += ";\n";
    }
    // GLSL 1.20 numbers the line after "#line n" as n + 1.
    text += "#line " + std::to_string(firstLine - 1) + "\n";
    return text;
}

// Returns 0 on failure with the reason in log; on success the caller owns the shader and log is
// untouched.
GLuint Compile(GLenum stage, const std::string& preamble, const std::string& source, std::string& log)
{
    GLuint shader = gl::CreateShader(stage);
    if (!shader)
    {
        log = "cannot create a shader object";
        return 0;
    }
    // OpenGL joins the two strings into one source, so the preamble must end in a line feed or the
    // first source line would run into its #line directive.
    const GLchar* parts[2] = {preamble.c_str(), source.c_str()};
    GLint lengths[2] = {static_cast<GLint>(preamble.size()), static_cast<GLint>(source.size())};
    gl::ShaderSource(shader, 2, parts, lengths);
    gl::CompileShader(shader);
    GLint ok = GL_FALSE;
    gl::GetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok != GL_TRUE)
    {
        // The log belongs to the shader object and has to be read before the object is deleted.
        log = ShaderLog(shader);
        gl::DeleteShader(shader);
        return 0;
    }
    return shader;
}
} // namespace

// Makes no GL calls. Clearing the techniques only forgets their program names; deleting the
// programs is Release's job.
void Effect::Runtime::Build(const EffectSource& source)
{
    params.clear();
    techniques.clear();
    appliedPass = -1;
    int units = 0;
    for (const EffectParamDecl& decl : source.params)
    {
        EffectRuntimeParam p;
        p.decl = decl;
        int components = EffectParamComponents(decl.type);
        // A float4x4 with arraySize 3 gets 16 x 3 = 48 floats, a sampler none. Defaults fill the
        // front, the rest stays 0, and surplus defaults are ignored.
        p.value.assign(static_cast<size_t>(components * std::max(1, decl.arraySize)), 0.0f);
        std::copy(decl.defaults.begin(),
                  decl.defaults.begin() + std::min(decl.defaults.size(), p.value.size()), p.value.begin());
        // Units are numbered over the whole effect in file order, 0, 1, 2, whatever other
        // parameters stand between the samplers. All passes share this numbering.
        if (EffectParamIsSampler(decl.type))
            p.unit = units++;
        params.push_back(std::move(p));
    }
    for (const EffectTechniqueDecl& t : source.techniques)
    {
        EffectRuntimeTechnique rt;
        rt.name = t.name;
        for (const EffectPassDecl& pass : t.passes)
        {
            // Until Validate runs, program is 0 and the per-parameter vectors are empty, so code
            // that indexes them checks for a program first.
            EffectRuntimePass rp;
            rp.decl = pass;
            rt.passes.push_back(std::move(rp));
        }
        techniques.push_back(std::move(rt));
    }
}

// All or nothing: passes are built in order up to the first failure, and then the programs already
// linked are deleted again.
bool Effect::Runtime::Validate(EffectRuntimeTechnique& technique, const std::string& effectName)
{
    std::vector<GLuint> made;
    bool ok = true;
    for (size_t i = 0; ok && i < technique.passes.size(); ++i)
    {
        EffectRuntimePass& pass = technique.passes[i];
        pass.location.assign(params.size(), -1);
        // Parameter versions start at 1, so 0 marks every parameter as stale and the pass's first
        // Apply uploads them all.
        pass.uploaded.assign(params.size(), 0);
        if (!pass.decl.hasVertex && !pass.decl.hasFragment)
            continue;
        std::string where = effectName + ": technique " + technique.name + ", pass " + std::to_string(i);
        // Asked only for a pass with shader source, so a technique of fixed-function passes
        // validates without GLSL.
        if (!HaveGLSL())
        {
            Effect::ReportError(where + ": this OpenGL runs no GLSL programs");
            ok = false;
            break;
        }
        GLuint shaders[2] = {0, 0};
        std::string log;
        if (pass.decl.hasVertex)
        {
            shaders[0] = Compile(GL_VERTEX_SHADER, Preamble(params, pass.decl.vertexLine),
                                 pass.decl.vertexSource, log);
            if (!shaders[0])
            {
                Effect::ReportError(where + ": vertex program:\n" + log);
                ok = false;
            }
        }
        if (ok && pass.decl.hasFragment)
        {
            shaders[1] = Compile(GL_FRAGMENT_SHADER, Preamble(params, pass.decl.fragmentLine),
                                 pass.decl.fragmentSource, log);
            if (!shaders[1])
            {
                Effect::ReportError(where + ": fragment program:\n" + log);
                ok = false;
            }
        }
        GLuint program = 0;
        if (ok)
        {
            program = gl::CreateProgram();
            for (GLuint s : shaders)
                if (s)
                    gl::AttachShader(program, s);
            gl::LinkProgram(program);
            GLint linked = GL_FALSE;
            gl::GetProgramiv(program, GL_LINK_STATUS, &linked);
            if (linked != GL_TRUE)
            {
                Effect::ReportError(where + ": link:\n" + ProgramLog(program));
                gl::DeleteProgram(program);
                program = 0;
                ok = false;
            }
        }
        // Attached shaders live on with the program; flagging them now frees them with it.
        for (GLuint s : shaders)
            if (s)
                gl::DeleteShader(s);
        if (!ok)
            break;
        pass.program = program;
        made.push_back(program);

        // glUniform1i writes to the program in use, so the new one is bound for a moment. This
        // goes round BindProgram, and without putting the previous program back Bound() would name
        // the wrong one.
        const GLuint previous = Bound().program;
        gl::UseProgram(program);
        for (size_t p = 0; p < params.size(); ++p)
        {
            pass.location[p] = gl::GetUniformLocation(program, params[p].decl.name.c_str());
            // Once is enough, as a parameter keeps the unit Build gave it. Upload sends nothing
            // for samplers.
            if (params[p].unit >= 0 && pass.location[p] >= 0)
                gl::Uniform1i(pass.location[p], params[p].unit);
        }
        gl::UseProgram(previous);
    }
    if (!ok)
    {
        for (GLuint program : made)
            gl::DeleteProgram(program);
        // Passes linked before the failure must not keep the names of deleted programs.
        for (EffectRuntimePass& pass : technique.passes)
            pass.program = 0;
    }
    technique.valid = ok;
    return ok;
}

// States the pass does not declare are left as they are.
void Effect::Runtime::Apply(EffectRuntimePass& pass)
{
    StateRecord& r = Record();
    const EffectPassDecl& d = pass.decl;
    if (d.hasBlend)
    {
        SetCapability(r.blend, GL_BLEND, d.blend);
        // The factors have no effect while blending is off, so they are sent only when it is on.
        // Cull face and alpha function follow the same rule.
        if (d.blend)
            SetBlendFunc(d.blendSrc, d.blendDst);
    }
    if (d.hasDepthTest)
        SetCapability(r.depthTest, GL_DEPTH_TEST, d.depthTest);
    if (d.hasDepthFunc)
        SetDepthFunc(d.depthFunc);
    if (d.hasDepthWrite)
        SetDepthMask(d.depthWrite);
    if (d.hasCull)
    {
        SetCapability(r.cull, GL_CULL_FACE, d.cull);
        if (d.cull)
            SetCullFace(d.cullFace);
    }
    if (d.hasAlphaTest)
    {
        SetCapability(r.alphaTest, GL_ALPHA_TEST, d.alphaTest);
        if (d.alphaTest)
            SetAlphaFunc(d.alphaFunc, d.alphaRef);
    }
    // Comes before the uploads because glUniform calls write to the program in use. A pass without
    // a program binds 0.
    BindProgram(pass.program);
    // Uniform values live in each program, so each pass keeps its own versions. A parameter
    // written five times while this pass was inactive is uploaded once.
    if (pass.program)
        for (size_t p = 0; p < params.size(); ++p)
            if (pass.uploaded[p] != params[p].version)
                Upload(pass, static_cast<int>(p));
    // A parameter with texture 0 leaves the unit's present binding alone. Fixed-function passes
    // get their textures here too.
    for (const EffectRuntimeParam& p : params)
        if (p.unit >= 0 && p.texture != 0)
            BindSampler(p);
}

// Goes to fixed defaults, not to what was set before Apply, and touches only states the pass
// declares. Unlike Apply, it sets blend factors, cull face and alpha function although their
// features are being switched off.
void Effect::Runtime::Reset(const EffectRuntimePass& pass)
{
    StateRecord& r = Record();
    const EffectPassDecl& d = pass.decl;
    if (d.hasBlend)
    {
        SetCapability(r.blend, GL_BLEND, false);
        SetBlendFunc(GL_ONE, GL_ZERO);
    }
    if (d.hasDepthTest)
        SetCapability(r.depthTest, GL_DEPTH_TEST, false);
    if (d.hasDepthFunc)
        SetDepthFunc(GL_LESS);
    if (d.hasDepthWrite)
        SetDepthMask(true);
    if (d.hasCull)
    {
        SetCapability(r.cull, GL_CULL_FACE, false);
        SetCullFace(GL_BACK);
    }
    if (d.hasAlphaTest)
    {
        SetCapability(r.alphaTest, GL_ALPHA_TEST, false);
        SetAlphaFunc(GL_ALWAYS, 0.0f);
    }
    if (pass.program)
        BindProgram(0);
}

// Starts with everything unknown, since other code may have changed OpenGL since the last run.
// During a run the record sees only changes made through the functions here; a state changed
// elsewhere could make a later pass skip a call it needs.
void Effect::Runtime::BeginRun()
{
    StateRecord& r = Record();
    // A default record has generation -1, which the next Record() could take for a context change
    // and so clear run again.
    const int generation = r.generation;
    r = StateRecord();
    r.generation = generation;
    r.run = true;
}

void Effect::Runtime::EndRun()
{
    // Called for its clearing; the flag it sets is taken back on the next line.
    BeginRun();
    Record().run = false;
}

void Effect::Runtime::BindProgram(unsigned program)
{
    if (!gl::UseProgram)
        return;
    // Every program change goes through here, so inside a run the record of the bound program
    // is exact.
    if (Record().run && Bound().program == program)
        return;
    gl::UseProgram(program);
    Bound().program = program;
}

void Effect::Runtime::Release(EffectRuntimeTechnique& technique)
{
    for (EffectRuntimePass& pass : technique.passes)
    {
        if (pass.program && gl::DeleteProgram)
        {
            // OpenGL keeps a deleted program alive while it is in use. Unbinding first lets it go
            // at once and keeps Bound() from holding a name that a later program may receive.
            if (Bound().program == pass.program)
                BindProgram(0);
            gl::DeleteProgram(pass.program);
        }
        pass.program = 0;
    }
}

// The parameter index must be valid. The version rises even when nothing is sent now, so each pass
// holding an older value uploads the new one at its next Apply.
void Effect::Runtime::Changed(int parameter, int technique, int currentPass)
{
    EffectRuntimeParam& param = params[parameter];
    ++param.version;
    if (technique < 0 || currentPass < 0 || appliedPass != currentPass)
        return;
    EffectRuntimePass& pass = techniques[technique].passes[currentPass];
    if (param.unit >= 0)
    {
        // Texture bindings belong to the context and not to a program, so the bound program does
        // not matter. Unlike Apply, this also binds texture 0.
        BindSampler(param);
        return;
    }
    if (!pass.program)
        return;
    // Another effect may have bound its program since this pass started; then the value waits
    // for this pass's next start.
    if (Bound().program == pass.program)
        Upload(pass, parameter);
}

void Effect::Runtime::Upload(EffectRuntimePass& pass, int parameter)
{
    const EffectRuntimeParam& p = params[parameter];
    // Marked before the early return, so samplers and uniforms the program does not use count as
    // up to date and are not tried at every Apply.
    pass.uploaded[parameter] = p.version;
    GLint loc = pass.location[parameter];
    if (loc < 0 || p.value.empty())
        return;
    const float* v = p.value.data();
    switch (p.decl.type)
    {
    case EffectParamType::Float:
        gl::Uniform1fv(loc, 1, v);
        break;
    case EffectParamType::Float2:
        gl::Uniform2fv(loc, 1, v);
        break;
    case EffectParamType::Float3:
        gl::Uniform3fv(loc, 1, v);
        break;
    case EffectParamType::Float4:
        gl::Uniform4fv(loc, 1, v);
        break;
    case EffectParamType::Float4x4:
        // Engine matrices go over unchanged; GLSL reads them column by column, so M * v applies
        // the engine's row-vector matrix.
        gl::UniformMatrix4fv(loc, std::max(1, p.decl.arraySize), GL_FALSE, v);
        break;
    default:
        break;
    }
}

void Effect::Runtime::BindSampler(const EffectRuntimeParam& param)
{
    // Without gl::ActiveTexture only unit 0 can be reached, and binding anyway would replace that
    // unit's texture.
    if (param.unit > 0 && !gl::ActiveTexture)
        return;
    StateRecord& r = Record();
    const GLenum target = SamplerTarget(param.decl.type);
    // Units from 16 up have no record and are bound every time; testing the unit first keeps the
    // array index in range.
    if (param.unit < kRecordedUnits &&
        !NeedsSetting(r.textures[param.unit][TargetSlot(target)], param.texture))
        return;
    // The active unit is left at 0 after every bind, so unit 0 needs no switch once that is known.
    if (gl::ActiveTexture && NeedsSetting(r.activeUnit, param.unit))
        gl::ActiveTexture(GL_TEXTURE0 + param.unit);
    glBindTexture(target, param.texture);
    if (gl::ActiveTexture && param.unit != 0)
    {
        gl::ActiveTexture(GL_TEXTURE0);
        // Same is called only to record unit 0.
        if (r.run)
            r.activeUnit.Same(0);
    }
}
} // namespace Vantor
