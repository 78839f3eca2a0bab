/*
 * Parses material text into an effect, a render order and a list of passes, and later hands a
 * pass's values to the effect. Load reads the file and LoadFromText walks its top-level words; at
 * "pass" it lets ReadPass continue on the same token stream up to the closing brace. The effect
 * has to be named before the first pass, because ReadPass asks it for the handle and type of each
 * parameter, and the type decides how many tokens follow. At draw time SetPassParameters replays
 * the stored handles and values without touching the text again.
 */
#include "engine/render/Material.h"

#include "core/Log.h"
#include "engine/render/Effect.h"
#include "engine/render/SpanReader.h"
#include "engine/render/Texture.h"
#include "engine/render/TextureCube.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <strings.h>

namespace Vantor
{
namespace
{
// Material files are a few lines; anything near this is not one.
constexpr size_t kMaxMaterialBytes = 1 << 20;

// A fixed set of characters, so the result does not depend on the locale and a negative char is no
// problem, as it would be for isspace.
bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}
} // namespace

// White-space separated tokens; a token starting with ';' comments out the rest of its line.
class MaterialTokens
{
public:
    explicit MaterialTokens(std::string_view t) : text(t) {}

    // False at the end of the text. atEnd tells whether the token runs up to the very end (no
    // white space after it).
    bool Next(std::string& token, bool* atEnd = nullptr)
    {
        for (;;)
        {
            while (pos < text.size() && IsSpace(text[pos]))
                ++pos;
            if (pos >= text.size())
                return false;
            size_t start = pos;
            while (pos < text.size() && !IsSpace(text[pos]))
                ++pos;
            // Only a leading ';' starts a comment; "a;b" is one ordinary token. Since pos is
            // already past the token, a lone ';' at the end of a line skips no more than its line
            // break.
            if (text[start] == ';')
            {
                SkipLine();
                continue;
            }
            token.assign(text.data() + start, pos - start);
            if (atEnd)
                *atEnd = pos >= text.size();
            return true;
        }
    }

    // The text up to the end of the current line; the line break is consumed.
    std::string_view RestOfLine()
    {
        // Starts right behind the last token. If that token ended its line, the result is empty
        // and the next line is left alone.
        size_t start = pos;
        SkipLine();
        size_t end = pos;
        if (end > start && text[end - 1] == '\n')
            --end;
        return text.substr(start, end - start);
    }

private:
    void SkipLine()
    {
        while (pos < text.size() && text[pos] != '\n')
            ++pos;
        if (pos < text.size())
            ++pos;
    }

    std::string_view text;
    size_t pos = 0;
};

namespace
{
// A number followed by other characters ("1.0f") gives the number; `rest` gets what follows.
bool ParseFloat(const std::string& s, float& out, std::string& rest)
{
    errno = 0;
    char* end = nullptr;
    float v = std::strtof(s.c_str(), &end);
    if (end == s.c_str())
        return false;
    out = v;
    rest = end;
    return true;
}

// C notation: decimal, 0x hexadecimal, leading-0 octal; must fit 32 bits.
bool ParseInteger(const std::string& s, int32_t& out)
{
    errno = 0;
    char* end = nullptr;
    long long v = std::strtoll(s.c_str(), &end, 0);
    // The wider type lets values beyond 32 bits be seen and refused, such as 3000000000. "0x10"
    // gives 16 and "010" gives 8, while "12abc" fails on its leftover characters. On failure out
    // keeps its value.
    if (end == s.c_str() || *end != '\0' || errno == ERANGE || v < INT32_MIN || v > INT32_MAX)
        return false;
    out = static_cast<int32_t>(v);
    return true;
}

// The numbers a material gives a parameter: matrices take none from a material.
int FloatCount(EffectParamType type)
{
    // With 0, ReadPass goes past its number branch and consumes nothing for the parameter.
    return type == EffectParamType::Float4x4 ? 0 : EffectParamComponents(type);
}
} // namespace

// The bits must agree with VertexFormatBits in Mesh.h. "position uvcoord1" gives 1 + 128 = 129,
// and "position binormal" gives 1 + 8 + 2 = 11. Unknown words are ignored, and a text without a
// known word gives 0, not the default format.
uint32_t ParseVertexFormat(std::string_view text)
{
    struct Word
    {
        const char* word;
        uint32_t bit;
    };
    // Plain substring search: "binormal" also contains "normal".
    static const Word words[] = {{"position", 1},   {"normal", 2},   {"colour", 4},
                                 {"binormal", 8},   {"tangent", 16}, {"uvcoord1", 128},
                                 {"uvcoord2", 256}, {"weights", 32}, {"bones", 64}};
    uint32_t format = 0;
    for (const Word& w : words)
        if (text.find(w.word) != std::string_view::npos)
            format |= w.bit;
    return format;
}

// Only the value records are owned here. The effect and the textures they point to belong to their
// caches and must not be deleted.
Material::~Material()
{
    for (MaterialPass& pass : passes)
        for (MaterialValue* v : pass.values)
            delete v;
}

bool Material::Load(const std::string& path)
{
    name = path;
    std::vector<uint8_t> bytes;
    detail::FileRead read = detail::ReadFileLimited(path, bytes, kMaxMaterialBytes);
    if (read == detail::FileRead::TooLarge)
    {
        WriteLog("ERROR: material %s is larger than %zu bytes\n", path.c_str(), kMaxMaterialBytes);
        return false;
    }
    if (read != detail::FileRead::Ok)
    {
        WriteLog("ERROR: Failed to load material %s\n", path.c_str());
        return false;
    }
    return LoadFromText(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

bool Material::LoadFromText(const std::string& path, std::string_view text)
{
    name = path;
    std::printf("Loading material: %s\n", path.c_str());
    std::fflush(stdout);

    MaterialTokens tokens(text);
    std::string token;
    bool atEnd = false;
    // A token that touches the end of the text stops the loop without being looked at, and the
    // load still succeeds. A closing brace may be the last character, because ReadPass reads that
    // one itself without this test.
    while (tokens.Next(token, &atEnd) && !atEnd)
    {
        if (token == "pass")
        {
            std::string brace;
            if (!tokens.Next(brace) || brace != "{")
            {
                WriteLog("ERROR: expected %s after %s in material %s not found\n", "{", "pass", path.c_str());
                return false;
            }
            if (!effect)
            {
                // Without the effect the block's parameter names mean nothing.
                WriteLog("ERROR: expected %s in material %s not found. Found '%s'.\n", "effect", path.c_str(),
                         token.c_str());
                return false;
            }
            if (!ReadPass(tokens))
                return false;
        }
        else if (token == "effect")
        {
            std::string effectName;
            if (!tokens.Next(effectName))
            {
                WriteLog("ERROR: expected %s after %s in material %s not found\n", "effect name", "effect",
                         path.c_str());
                return false;
            }
            effect = LoadEffect(effectName);
            if (!effect)
                return false;
        }
        else if (token == "renderorder")
        {
            std::string number;
            // The number goes straight into the member, which keeps its old value when parsing
            // fails.
            if (!tokens.Next(number) || !ParseInteger(number, renderOrder))
            {
                WriteLog("ERROR: expected %s after %s in material %s not found\n", "integer", "renderorder",
                         path.c_str());
                return false;
            }
        }
        else
        {
            WriteLog("ERROR: expected %s in material %s not found. Found '%s'.\n", "pass", path.c_str(),
                     token.c_str());
            return false;
        }
    }
    return true;
}

// Starts just behind the opening brace and returns true once the closing one is consumed. Until
// the pass is pushed its values belong to this call, so each failing exit has to delete them.
bool Material::ReadPass(MaterialTokens& tokens)
{
    MaterialPass pass;
    // Used where the text ends inside the block, whether a name, a number or a texture was due;
    // hence the message about the missing brace.
    auto fail = [&]()
    {
        WriteLog("ERROR: expected %s in material %s not found\n", "}", name.c_str());
        for (MaterialValue* v : pass.values)
            delete v;
        return false;
    };
    std::string token;
    for (;;)
    {
        if (!tokens.Next(token))
            return fail();
        if (token == "}")
        {
            // From here the destructor is responsible for the value records, so they must not be
            // deleted in this function any more.
            passes.Push(pass);
            return true;
        }
        if (token == "vertexformat")
        {
            // The word list ends with its line, so further vertex words on the next line would be
            // taken as parameter names.
            pass.vertexFormat = ParseVertexFormat(tokens.RestOfLine());
            continue;
        }
        int parameter = effect->GetParameter(token);
        // For an unknown name only the name itself is dropped. The values behind it are then
        // looked up as names too, so "foo 1 2" can log three warnings.
        if (parameter < 0)
        {
            WriteLog("WARNING: unexpected parameter %s in material %s\n", token.c_str(), name.c_str());
            continue;
        }
        EffectParamType type = effect->ParameterType(parameter);
        int floats = FloatCount(type);
        if (floats > 0)
        {
            // Built on the stack and copied to the heap only when all its numbers are read, so an
            // early exit has no half-filled record to free.
            MaterialValue value;
            value.parameter = parameter;
            value.kind = floats;
            for (int i = 0; i < floats; ++i)
            {
                std::string number;
                if (!tokens.Next(number))
                    return fail();
                std::string rest;
                if (ParseFloat(number, value.values[i], rest))
                {
                    if (!rest.empty())
                        WriteLog(
                            "WARNING: ignoring '%s' after the number in %s of parameter %s in material %s\n",
                            rest.c_str(), number.c_str(), token.c_str(), name.c_str());
                }
                else
                {
                    WriteLog("ERROR: expected %s after %s in material %s not found\n", "number",
                             token.c_str(), name.c_str());
                    for (MaterialValue* v : pass.values)
                        delete v;
                    return false;
                }
            }
            pass.values.Push(new MaterialValue(value));
            continue;
        }
        if (!EffectParamIsSampler(type))
            continue; // matrices and other types take no value from a material

        std::string textureName;
        if (!tokens.Next(textureName))
            return fail();
        Texture* texture = nullptr;
        if (strcasecmp(textureName.c_str(), "<rendertarget>") == 0)
        {
            // Keeps a record with a null texture and kind 0. SetPassParameters passes over it, so
            // the sampler is left for whoever supplies the render target.
            MaterialValue* value = new MaterialValue();
            value->parameter = parameter;
            pass.values.Push(value);
            continue;
        }
        if (strcasecmp(effect->ParameterAnnotation(parameter, "ResourceType").c_str(), "Cube") == 0)
        {
            // A cube sampler takes six names. The first was read above, before the annotation was
            // checked, so five more follow.
            std::string faces[6];
            faces[0] = textureName;
            for (int i = 1; i < 6; ++i)
                if (!tokens.Next(faces[i]))
                    return fail();
            texture = LoadTextureCube(faces);
        }
        else
        {
            texture = LoadTexture(textureName, 0);
        }
        // A texture that failed has logged why; the sampler keeps its previous binding.
        if (texture)
        {
            MaterialValue* value = new MaterialValue();
            value->parameter = parameter;
            value->texture = texture;
            pass.values.Push(value);
        }
    }
}

void Material::SetPassParameters(int passIndex)
{
    // A material without an effect and an index outside the stored passes are both accepted and
    // change nothing, so a caller can go through all passes of the effect.
    if (!effect || passIndex < 0 || passIndex >= passes.count)
        return;
    for (const MaterialValue* v : passes[passIndex].values)
    {
        // Kind 0 marks a texture record; any other kind is the number of floats to pass on.
        if (v->kind == 0)
        {
            if (v->texture)
                effect->SetTexture(v->parameter, v->texture->TextureName());
        }
        else
        {
            effect->SetFloats(v->parameter, v->values, v->kind);
        }
    }
}

void Material::ResetPassState()
{
    if (effect)
        effect->ResetPassState();
}

uint32_t Material::VertexFormat(int passIndex) const
{
    // Keeps the index off the array and gives a pass without a block the same format as a block
    // with no vertexformat line.
    if (passIndex < 0 || passIndex >= passes.count)
        return MaterialPass::kDefaultVertexFormat;
    return passes[passIndex].vertexFormat;
}

ResourceCache<Material>& MaterialCache()
{
    // Created on the first call, so it is ready even when another file's static initialisation
    // asks for it. Loading and setting the root both go through this one instance.
    static ResourceCache<Material> cache;
    return cache;
}

Material* LoadMaterial(const std::string& name)
{
    return MaterialCache().Get(name);
}

void SetMaterialRoot(const std::string& root)
{
    MaterialCache().SetRoot(root);
}
} // namespace Vantor
