/*
 * Turns the text of an effect file into parameter, technique and pass declarations, stopping at
 * the first error with one message that names the file and line. The parser works line by line: a
 * line is cut from the text, split into words and handed to a state machine that knows whether it
 * stands at top level, in a technique or in a pass. Shader programs are the exception: once one
 * opens, its lines are taken raw from the same cursor until the closing marker, so the word rules
 * don't apply there. Cursor, line number and state are shared by these steps, and new declarations
 * are appended to the output, where later lines fill in the last technique and its last pass.
 */
#include "engine/render/EffectParser.h"

#include <SDL2/SDL_opengl.h>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace Vantor
{
// Counts the floats of one value; an array's size plays no part. Samplers give 0, which Param
// reads as "cannot have a default value".
int EffectParamComponents(EffectParamType type)
{
    switch (type)
    {
    case EffectParamType::Float:
        return 1;
    case EffectParamType::Float2:
        return 2;
    case EffectParamType::Float3:
        return 3;
    case EffectParamType::Float4:
        return 4;
    case EffectParamType::Float4x4:
        return 16;
    default:
        return 0;
    }
}

bool EffectParamIsSampler(EffectParamType type)
{
    return type == EffectParamType::Sampler2D || type == EffectParamType::SamplerRect ||
           type == EffectParamType::SamplerCube;
}

namespace
{
// The quoted flag keeps a string such as "{" apart from the brace itself: Is and IsName refuse
// quoted words, so a string never acts as a keyword, name or punctuation.
struct Word
{
    std::string text;
    bool quoted = false;
};

bool IsPunct(char c)
{
    // These characters are words of their own even without blanks around them: "bones[2]:Bones"
    // splits into bones, [, 2, ], : and Bones.
    return c == '{' || c == '}' || c == ':' || c == '=' || c == '[' || c == ']' || c == '@' || c == ';';
}

// Splits one line outside program blocks. False on an unterminated string.
bool SplitLine(std::string_view line, std::vector<Word>& words)
{
    // Run passes the same vector for each line, so the words of the line before must go first.
    words.clear();
    size_t i = 0;
    while (i < line.size())
    {
        char c = line[i];
        if (c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f')
        {
            ++i;
            continue;
        }
        // Strings are consumed whole further down, so "//" inside quotes doesn't start a comment.
        // A single '/' is an ordinary word character.
        if (c == '/' && i + 1 < line.size() && line[i + 1] == '/')
            break;
        if (c == '"')
        {
            // There are no escapes: the next quote ends the string, and it must be on the same
            // line. Two quotes in a row give a quoted word with empty text.
            size_t end = line.find('"', i + 1);
            if (end == std::string_view::npos)
                return false;
            words.push_back({std::string(line.substr(i + 1, end - i - 1)), true});
            i = end + 1;
            continue;
        }
        if (IsPunct(c))
        {
            words.push_back({std::string(1, c), false});
            ++i;
            continue;
        }
        size_t start = i;
        // The first character is already known to be no blank, quote, punctuation or comment
        // start, so each word takes at least one character and the outer loop moves on.
        while (i < line.size())
        {
            char d = line[i];
            if (d == ' ' || d == '\t' || d == '\r' || d == '\v' || d == '\f' || d == '"' || IsPunct(d))
                break;
            if (d == '/' && i + 1 < line.size() && line[i + 1] == '/')
                break;
            ++i;
        }
        words.push_back({std::string(line.substr(start, i - start)), false});
    }
    // A statement may end in ";" for those used to writing one.
    if (!words.empty() && !words.back().quoted && words.back().text == ";")
        words.pop_back();
    // One closing ';' is dropped, not several. A line holding just ';' ends up without words, and
    // Run skips it like a blank one.
    return true;
}

// Accepts names that can serve as GLSL identifiers: a letter or '_' first, then letters, digits or
// '_', and no "gl_" prefix, which GLSL reserves. The casts to unsigned char matter because the
// ctype functions are undefined for negative char values.
bool IsName(const Word& w)
{
    const std::string& s = w.text;
    if (w.quoted || s.empty() || s.size() > kEffectMaxNameChars)
        return false;
    if (!(std::isalpha(static_cast<unsigned char>(s[0])) || s[0] == '_'))
        return false;
    for (char c : s)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_'))
            return false;
    return s.compare(0, 3, "gl_") != 0;
}

// The whole word must be a number: "1.5f" fails because strtof stops at the 'f'. Words such as
// "inf" and "nan", and values too large for a float, fail the finite test. On failure out keeps
// its value.
bool ParseNumber(const std::string& s, float& out)
{
    if (s.empty() || s.size() > 64)
        return false;
    char* end = nullptr;
    float v = std::strtof(s.c_str(), &end);
    if (end != s.c_str() + s.size() || !std::isfinite(v))
        return false;
    out = v;
    return true;
}

// Keywords and type names go through this case-sensitive test, while the values of pass states use
// IsNoCase: "blend ON srcalpha one" is accepted, "Blend on" is not.
bool Is(const Word& w, const char* s)
{
    return !w.quoted && w.text == s;
}
bool IsNoCase(const Word& w, const char* s)
{
    return !w.quoted && strcasecmp(w.text.c_str(), s) == 0;
}

struct NamedEnum
{
    const char* name;
    unsigned value;
};

const NamedEnum kBlendFactors[] = {
    {"Zero", GL_ZERO},
    {"One", GL_ONE},
    {"SrcColor", GL_SRC_COLOR},
    {"OneMinusSrcColor", GL_ONE_MINUS_SRC_COLOR},
    {"DstColor", GL_DST_COLOR},
    {"OneMinusDstColor", GL_ONE_MINUS_DST_COLOR},
    {"SrcAlpha", GL_SRC_ALPHA},
    {"OneMinusSrcAlpha", GL_ONE_MINUS_SRC_ALPHA},
    {"DstAlpha", GL_DST_ALPHA},
    {"OneMinusDstAlpha", GL_ONE_MINUS_DST_ALPHA},
    {"SrcAlphaSaturate", GL_SRC_ALPHA_SATURATE},
};

const NamedEnum kCompareFuncs[] = {
    {"Never", GL_NEVER},     {"Less", GL_LESS},         {"Equal", GL_EQUAL},   {"LEqual", GL_LEQUAL},
    {"Greater", GL_GREATER}, {"NotEqual", GL_NOTEQUAL}, {"GEqual", GL_GEQUAL}, {"Always", GL_ALWAYS},
};

const NamedEnum kCullFaces[] = {
    {"Front", GL_FRONT},
    {"Back", GL_BACK},
    {"FrontAndBack", GL_FRONT_AND_BACK},
};

// Writes out only on a match, so a failed lookup leaves the pass's earlier value. The array size
// is deduced from the table, so a new entry needs no count updated.
template <size_t N> bool LookUp(const NamedEnum (&table)[N], const Word& w, unsigned& out)
{
    for (const NamedEnum& e : table)
        if (IsNoCase(w, e.name))
        {
            out = e.value;
            return true;
        }
    return false;
}

bool OnOff(const Word& w, bool& out)
{
    if (IsNoCase(w, "on"))
        out = true;
    else if (IsNoCase(w, "off"))
        out = false;
    else
        return false;
    return true;
}

struct TypeName
{
    const char* name;
    EffectParamType type;
};

// Matched with Is, so case counts: "sampler2D" is a type, "sampler2d" is not.
const TypeName kTypes[] = {
    {"float", EffectParamType::Float},
    {"float2", EffectParamType::Float2},
    {"float3", EffectParamType::Float3},
    {"float4", EffectParamType::Float4},
    {"float4x4", EffectParamType::Float4x4},
    {"sampler2D", EffectParamType::Sampler2D},
    {"samplerRECT", EffectParamType::SamplerRect},
    {"samplerCUBE", EffectParamType::SamplerCube},
};

// Good for one Run: the cursor, line number and sampler count start at zero here and are not
// reset. It keeps a view of the text and references to the file name and output, so all three must
// outlive it.
class Parser
{
public:
    Parser(std::string_view t, const std::string& f, EffectSource& o) : text(t), fileName(f), out(o) {}

    bool Run(std::string& listing);

private:
    // The two "open" states exist because '{' may stand on the header's line or alone on a later
    // one.
    enum class Where
    {
        Top,
        TechniqueOpen, // "technique" seen, "{" expected
        Technique,
        PassOpen, // "pass" seen, "{" expected
        Pass,
    };

    // Returns false so that callers can report and leave in one statement. The message carries the
    // line read last, or 0 when the checks before the first line fail.
    bool Fail(const std::string& why)
    {
        error = fileName + "(" + std::to_string(lineNumber) + "): error: " + why + "\n";
        return false;
    }
    bool NextLine(std::string_view& line);
    bool Statement(const std::vector<Word>& w);
    bool Param(const std::vector<Word>& w);
    bool PassState(const std::vector<Word>& w);
    bool Program(const std::vector<Word>& w);

    std::string_view text;
    const std::string& fileName;
    EffectSource& out;
    // Offset of the first character not yet read. Program moves it too, so Run carries on after
    // the closing marker.
    size_t pos = 0;
    int lineNumber = 0;
    Where where = Where::Top;
    // Counts over the whole file, as the sampler limit is per effect.
    int samplers = 0;
    std::string error;
};

// Cuts the next line without its line end. Dropping the '\r' lets files with CRLF ends work in
// program blocks, where Program trims only spaces and tabs before it compares with ">>>".
bool Parser::NextLine(std::string_view& line)
{
    if (pos >= text.size())
        return false;
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos)
        end = text.size();
    line = text.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    // For a last line without '\n' this lands one past the end of the text, hence the >= test
    // above. A final '\n' doesn't produce an extra empty line.
    pos = end + 1;
    ++lineNumber;
    return true;
}

// Clears the output first, then feeds statements until the text ends or one fails. On failure the
// output still holds what was declared before the error, so callers must go by the result. On
// success listing is left alone.
bool Parser::Run(std::string& listing)
{
    out = EffectSource();
    bool ok = true;
    // Zero bytes are refused up front because words later go to C functions such as strtof and
    // strcasecmp, which would stop at one and ignore the rest.
    if (text.size() > kEffectMaxFileBytes)
        ok = Fail("file larger than " + std::to_string(kEffectMaxFileBytes) + " bytes");
    else if (text.find('\0') != std::string_view::npos)
        ok = Fail("file holds a zero byte");
    std::string_view line;
    std::vector<Word> words;
    while (ok && NextLine(line))
    {
        // Applies to statement lines; lines inside a program block are read by Program and don't
        // pass here.
        if (line.size() > kEffectMaxLineChars)
        {
            ok = Fail("line longer than " + std::to_string(kEffectMaxLineChars) + " characters");
            break;
        }
        if (!SplitLine(line, words))
        {
            ok = Fail("unterminated string");
            break;
        }
        if (!words.empty())
            ok = Statement(words);
    }
    // Top is the only state in which a file may end. An empty text passes too, giving no
    // parameters and no techniques.
    if (ok && where != Where::Top)
        ok = Fail("end of file inside a technique: '}' expected");
    if (!ok)
        listing = error;
    return ok;
}

// Needs at least one word, which Run ensures by skipping empty lines. Each case either moves the
// state on or leaves it, and a failure ends the parse.
bool Parser::Statement(const std::vector<Word>& w)
{
    switch (where)
    {
    case Where::Top:
        if (Is(w[0], "param"))
            return Param(w);
        if (Is(w[0], "technique"))
        {
            if (w.size() < 2 || !IsName(w[1]))
                return Fail("technique name expected");
            // Two words mean the '{' is still to come; three are accepted only when the third is
            // '{'.
            if (w.size() > 3 || (w.size() == 3 && !Is(w[2], "{")))
                return Fail("unexpected '" + w.back().text + "' after technique name");
            for (const EffectTechniqueDecl& t : out.techniques)
                if (t.name == w[1].text)
                    return Fail("technique '" + w[1].text + "' declared twice");
            if (static_cast<int>(out.techniques.size()) >= kEffectMaxTechniques)
                return Fail("more than " + std::to_string(kEffectMaxTechniques) + " techniques");
            EffectTechniqueDecl t;
            t.name = w[1].text;
            t.line = lineNumber;
            // Added before its '{' is seen, so that in the Technique and Pass states
            // techniques.back() is the one being filled.
            out.techniques.push_back(std::move(t));
            where = w.size() == 3 ? Where::Technique : Where::TechniqueOpen;
            return true;
        }
        return Fail("'param' or 'technique' expected, found '" + w[0].text + "'");
    case Where::TechniqueOpen:
    case Where::PassOpen:
        if (w.size() != 1 || !Is(w[0], "{"))
            return Fail("'{' expected, found '" + w[0].text + "'");
        where = where == Where::TechniqueOpen ? Where::Technique : Where::Pass;
        return true;
    case Where::Technique:
    {
        if (Is(w[0], "}"))
        {
            if (w.size() != 1)
                return Fail("unexpected '" + w[1].text + "' after '}'");
            where = Where::Top;
            return true;
        }
        if (!Is(w[0], "pass"))
            return Fail("'pass' or '}' expected, found '" + w[0].text + "'");
        // Walks over the optional name, then the optional '{'; anything left is an error. "pass"
        // alone gives an unnamed pass and waits for the brace, "pass p0 {" ends with i at 3 and
        // enters the pass, and "pass p0 x" stops at x with i at 2.
        size_t i = 1;
        EffectPassDecl p;
        p.line = lineNumber;
        if (i < w.size() && !Is(w[i], "{"))
        {
            if (!IsName(w[i]))
                return Fail("bad pass name '" + w[i].text + "'");
            p.name = w[i++].text;
        }
        bool open = i < w.size() && Is(w[i], "{");
        if (open)
            ++i;
        if (i != w.size())
            return Fail("unexpected '" + w[i].text + "' after pass");
        std::vector<EffectPassDecl>& passes = out.techniques.back().passes;
        if (static_cast<int>(passes.size()) >= kEffectMaxPasses)
            return Fail("more than " + std::to_string(kEffectMaxPasses) + " passes in a technique");
        passes.push_back(std::move(p));
        where = open ? Where::Pass : Where::PassOpen;
        return true;
    }
    case Where::Pass:
        if (Is(w[0], "}"))
        {
            if (w.size() != 1)
                return Fail("unexpected '" + w[1].text + "' after '}'");
            where = Where::Technique;
            return true;
        }
        if (Is(w[0], "vertex") || Is(w[0], "fragment"))
            return Program(w);
        return PassState(w);
    }
    return Fail("internal parser state");
}

// Reads the clauses in a fixed order: type, name, [size], : semantic, @Key value (repeatable), =
// numbers. Each optional clause advances i past its words, so a clause out of order is left over
// and reported at the end. The parameter is stored only once the whole line is accepted.
bool Parser::Param(const std::vector<Word>& w)
{
    if (static_cast<int>(out.params.size()) >= kEffectMaxParams)
        return Fail("more than " + std::to_string(kEffectMaxParams) + " parameters");
    EffectParamDecl p;
    p.line = lineNumber;
    size_t i = 1;
    bool typed = false;
    if (i < w.size())
        for (const TypeName& t : kTypes)
            if (Is(w[i], t.name))
            {
                p.type = t.type;
                typed = true;
            }
    if (!typed)
        return Fail(i < w.size() ? "unknown parameter type '" + w[i].text + "'" : "parameter type expected");
    ++i;
    if (i >= w.size() || !IsName(w[i]))
        return Fail("parameter name expected");
    p.name = w[i++].text;
    for (const EffectParamDecl& q : out.params)
        if (q.name == p.name)
            return Fail("parameter '" + p.name + "' declared twice");

    if (i < w.size() && Is(w[i], "["))
    {
        if (p.type != EffectParamType::Float4x4)
            return Fail("only float4x4 parameters can be arrays");
        // In "param float4x4 bones[2]" the '[' is word 3, the size word 4 and the ']' word 5, so i
        // + 2 must be a valid index; afterwards i is 6.
        if (i + 2 >= w.size() || !Is(w[i + 2], "]"))
            return Fail("array size in '[' ']' expected");
        const std::string& n = w[i + 1].text;
        // Digits only and at most three of them, so atoi can't overflow or see a sign. Leading
        // zeros pass: "007" is 7.
        if (w[i + 1].quoted || n.empty() || n.size() > 3 ||
            n.find_first_not_of("0123456789") != std::string::npos)
            return Fail("bad array size '" + n + "'");
        int size = std::atoi(n.c_str());
        if (size < 1 || size > kEffectMaxArraySize)
            return Fail("array size must be 1 to " + std::to_string(kEffectMaxArraySize));
        // Zero was refused above, so a positive arraySize marks a declared array, even "[1]"; the
        // default value check relies on this.
        p.arraySize = size;
        i += 3;
    }
    if (i < w.size() && Is(w[i], ":"))
    {
        if (i + 1 >= w.size() || !IsName(w[i + 1]))
            return Fail("semantic name expected after ':'");
        p.semantic = w[i + 1].text;
        i += 2;
    }
    while (i < w.size() && Is(w[i], "@"))
    {
        // The value may be a string or a bare word. An unquoted '=' or '@' in its place means the
        // value was left out, while a quoted "=" is a valid value.
        if (i + 2 >= w.size() || !IsName(w[i + 1]) || Is(w[i + 2], "=") || Is(w[i + 2], "@"))
            return Fail("annotation '@Key \"value\"' expected");
        if (p.annotations.size() >= 16)
            return Fail("more than 16 annotations on one parameter");
        p.annotations.push_back({w[i + 1].text, w[i + 2].text});
        i += 3;
    }
    // Takes the rest of the line, so it must come last. In "param float3 tint = 1 0.5 0" there are
    // 7 words and i is 4 after the '=', leaving the 3 numbers a float3 needs. Numbers are
    // separated by blanks; "1," is not a number.
    if (i < w.size() && Is(w[i], "="))
    {
        int want = EffectParamComponents(p.type);
        if (want == 0 || p.arraySize > 0)
            return Fail("parameter '" + p.name + "' cannot have a default value");
        ++i;
        if (static_cast<int>(w.size() - i) != want)
            return Fail("parameter '" + p.name + "' needs " + std::to_string(want) + " default numbers");
        for (; i < w.size(); ++i)
        {
            float v = 0.0f;
            if (w[i].quoted || !ParseNumber(w[i].text, v))
                return Fail("bad number '" + w[i].text + "'");
            p.defaults.push_back(v);
        }
    }
    if (i < w.size())
        return Fail("unexpected '" + w[i].text + "' in parameter '" + p.name + "'");
    // The count rises only for sampler types, because && skips the increment for the others.
    if (EffectParamIsSampler(p.type) && ++samplers > kEffectMaxSamplers)
        return Fail("more than " + std::to_string(kEffectMaxSamplers) + " samplers");
    out.params.push_back(std::move(p));
    return true;
}

// Each has... flag is set once the whole statement is accepted and records that the pass named
// this state, as distinct from naming it "off". Naming a state twice is allowed, and the later
// line wins.
bool Parser::PassState(const std::vector<Word>& w)
{
    EffectPassDecl& p = out.techniques.back().passes.back();
    const std::string& s = w[0].text;
    auto count = [&](size_t lo, size_t hi) { return w.size() >= lo && w.size() <= hi; };
    if (Is(w[0], "blend"))
    {
        bool on = false;
        // The count test comes first so that w[1] is not read when missing. "blend off" has 2
        // words and "blend on SrcAlpha One" has 4; "blend off One Zero" fails, as factors belong
        // to "on".
        if (!count(2, 4) || !OnOff(w[1], on) || (on ? w.size() != 4 : w.size() != 2))
            return Fail("'blend off' or 'blend on <source> <destination>' expected");
        if (on && (!LookUp(kBlendFactors, w[2], p.blendSrc) || !LookUp(kBlendFactors, w[3], p.blendDst)))
            return Fail("unknown blend factor");
        p.hasBlend = true;
        p.blend = on;
        return true;
    }
    if (Is(w[0], "depthtest") || Is(w[0], "depthwrite"))
    {
        bool on = false;
        if (w.size() != 2 || !OnOff(w[1], on))
            return Fail("'" + s + " on' or '" + s + " off' expected");
        if (s == "depthtest")
        {
            p.hasDepthTest = true;
            p.depthTest = on;
        }
        else
        {
            p.hasDepthWrite = true;
            p.depthWrite = on;
        }
        return true;
    }
    if (Is(w[0], "depthfunc"))
    {
        if (w.size() != 2 || !LookUp(kCompareFuncs, w[1], p.depthFunc))
            return Fail("'depthfunc <function>' expected");
        p.hasDepthFunc = true;
        return true;
    }
    if (Is(w[0], "cull"))
    {
        bool on = false;
        if (!count(2, 3) || !OnOff(w[1], on) || (!on && w.size() != 2))
            return Fail("'cull off' or 'cull on [front|back|frontandback]' expected");
        // Set anew on each cull line, so a plain "cull on" means back faces even after "cull on
        // front" in the same pass.
        p.cullFace = GL_BACK;
        if (w.size() == 3 && !LookUp(kCullFaces, w[2], p.cullFace))
            return Fail("unknown cull face '" + w[2].text + "'");
        p.hasCull = true;
        p.cull = on;
        return true;
    }
    if (Is(w[0], "alphatest"))
    {
        bool on = false;
        if (!count(2, 4) || !OnOff(w[1], on) || (on ? w.size() != 4 : w.size() != 2))
            return Fail("'alphatest off' or 'alphatest on <function> <reference>' expected");
        // ParseNumber sees just the text, so a quoted reference has to be refused here.
        if (on &&
            (!LookUp(kCompareFuncs, w[2], p.alphaFunc) || w[3].quoted || !ParseNumber(w[3].text, p.alphaRef)))
            return Fail("bad alpha test function or reference");
        p.hasAlphaTest = true;
        p.alphaTest = on;
        return true;
    }
    return Fail("unknown pass state '" + s + "'");
}

// Entered on the line with "<<<" and reads on with NextLine until a line holds nothing but ">>>"
// and blanks. The lines between are kept as they are, so braces, quotes and comments in shader
// code mean nothing to the parser. The state stays Pass, and Run continues with the line after the
// marker.
bool Parser::Program(const std::vector<Word>& w)
{
    EffectPassDecl& p = out.techniques.back().passes.back();
    bool vertex = w[0].text == "vertex";
    if (w.size() != 2 || !Is(w[1], "<<<"))
        return Fail("'" + w[0].text + " <<<' expected");
    if (vertex ? p.hasVertex : p.hasFragment)
        return Fail("second " + w[0].text + " program in one pass");
    int start = lineNumber;
    std::string source;
    std::string_view line;
    while (NextLine(line))
    {
        size_t a = line.find_first_not_of(" \t");
        size_t b = line.find_last_not_of(" \t");
        // A blank line has no first character, and testing for that first keeps substr from
        // throwing on npos. For two spaces, ">>>" and a tab, a is 2 and b is 4, so the 3
        // characters compared are the marker.
        if (a != std::string_view::npos && line.substr(a, b - a + 1) == ">>>")
        {
            if (vertex)
            {
                p.hasVertex = true;
                p.vertexSource = std::move(source);
                p.vertexLine = start + 1;
            }
            else
            {
                p.hasFragment = true;
                p.fragmentSource = std::move(source);
                p.fragmentLine = start + 1;
            }
            return true;
        }
        source.append(line.data(), line.size());
        // One '\n' for each line read keeps the program's line count equal to the file's.
        source += '\n';
    }
    // The search ran to the end of the file; going back makes the message point at the program
    // that was left open.
    lineNumber = start;
    return Fail(w[0].text + " program without its closing '>>>'");
}
} // namespace

// The output is overwritten from the start, whatever it held. The listing is written only on
// failure and then holds a single message ending in a newline.
bool ParseEffectSource(std::string_view text, const std::string& fileName, EffectSource& out,
                       std::string& listing)
{
    Parser parser(text, fileName, out);
    return parser.Run(listing);
}
} // namespace Vantor
