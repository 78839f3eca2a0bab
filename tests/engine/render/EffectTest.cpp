/*
 * Checks effect files from their text to the pixels they produce. The parser and semantic tests
 * need no window: they compare the parsed declarations, the error listings and the numbers given
 * to semantic names. The fixture's tests load effects into a GL context, then look at the log, the
 * stored parameter values, the GL state or a pixel read back. Drawing goes through one helper that
 * walks an effect's passes, so a value can be set before the walk or inside a running pass. Log
 * text is gathered in the fixture, and the shared effect cache is emptied and given its usual root
 * after each such test.
 */
#include "engine/render/Effect.h"

#include "core/Log.h"
#include "tests/support/GLTestContext.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempFolder.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

using Vantor::Effect;
using Vantor::EffectParamType;
using Vantor::EffectSource;
using Vantor::Matrix4;
using Vantor::Vector3;

namespace
{
// Vertex program that passes positions through the engine matrix, and one flat colour.
const char kPassThrough[] = "        vertex <<<\n"
                            "        void main() { gl_Position = WorldViewProjection * gl_Vertex; }\n"
                            "        >>>\n";

// Builds a technique of one pass from the shared vertex program and the given fragment statements.
// The vertex program uses WorldViewProjection without declaring it, so the text around it must
// declare that parameter. The number of lines matters too: the fragment body is the ninth line of
// the result, which a test of compiler listings counts on.
std::string Technique(const std::string& name, const std::string& fragmentBody)
{
    return "technique " + name + "\n{\n    pass\n    {\n" + kPassThrough +
           "        fragment <<<\n        void main() { " + fragmentBody + " }\n        >>>\n    }\n}\n";
}

// Fixture for the tests that need a GL context. Effects local to a test body are destroyed before
// TearDown, and cached ones are released in it, so both go while the context member still exists.
class EffectTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The sink captures this fixture by pointer, so it must be taken out again before the
        // fixture is destroyed.
        SetLogSink([this](const std::string& line) { log += line; });
    }
    void TearDown() override
    {
        SetLogSink(nullptr);
        // The cache outlives the fixture, but the GL objects of its effects belong to this
        // context. Left in place, they would be found by a later test whose context is a different
        // one.
        Vantor::EffectCache().ReleaseAll();
        Vantor::EffectCache().SetRoot("data/");
    }

    // A quad over the left half of the viewport, drawn through every pass of the effect;
    // duringPass runs after each pass has started.
    template <typename F> void DrawLeftHalf(Effect& e, F duringPass)
    {
        // Clearing to zero alpha tells an untouched pixel (0, 0, 0, 0) from one drawn in opaque
        // black.
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        // The walk ends when NextPass returns -1, which also rewinds the effect, so the same
        // effect can be drawn again. An effect that is already inside a cycle would go on from its
        // current pass instead of starting at the first.
        while (e.NextPass() >= 0)
        {
            e.SetPassState();
            // The callback has to run before glBegin: GL refuses uniform and texture binding calls
            // between glBegin and glEnd.
            duringPass();
            glBegin(GL_QUADS);
            glVertex3f(-1, -1, 0);
            glVertex3f(0, -1, 0);
            glVertex3f(0, 1, 0);
            glVertex3f(-1, 1, 0);
            glEnd();
            e.ResetPassState();
        }
        glFinish();
    }

    // Declared first, so it is constructed before the other members and destroyed after them.
    GLTestContext ctx;
    std::string log;
};

// One text holds the loose forms the parser must accept: spaces inside the array brackets, none
// around the colon, quoted and bare annotation values, a trailing semicolon, comments after code,
// keywords in mixed case, and passes with and without a name.
TEST(EffectParserTest, ReadsParametersTechniquesAndStates)
{
    const std::string text =
        "// comment line\n"
        "param float4x4 Bones [ 30 ] : Bones   // trailing comment\n"
        "param float4 Tint:DiffuseColour @ResourceType \"Cube\" @Other word = 1 0.5 -2 1e1;\n"
        "param samplerCUBE Env @ResourceType Cube\n"
        "technique First {\n"
        "  pass One\n  {\n"
        "    blend on srcalpha ONEMINUSSRCALPHA\n"
        "    depthtest on\n    depthfunc LEqual\n    depthwrite off\n"
        "    cull on front\n    alphatest on Greater 0.25\n"
        "    vertex <<<\n  line a {}\n  }}\n   >>>  \n"
        "  }\n"
        "  pass {\n  }\n"
        "}\n"
        "technique Second\n{\n}\n";
    EffectSource s;
    std::string listing;
    ASSERT_TRUE(Vantor::ParseEffectSource(text, "t.fx", s, listing)) << listing;
    ASSERT_EQ(s.params.size(), 3u);
    EXPECT_EQ(s.params[0].name, "Bones");
    EXPECT_EQ(s.params[0].arraySize, 30);
    EXPECT_EQ(s.params[0].semantic, "Bones");
    EXPECT_EQ(s.params[1].type, EffectParamType::Float4);
    // The numbers come out as written, with a sign and an exponent allowed: 1e1 is stored as 10.
    EXPECT_EQ(s.params[1].defaults, (std::vector<float>{1, 0.5f, -2, 10}));
    ASSERT_EQ(s.params[1].annotations.size(), 2u);
    EXPECT_EQ(s.params[1].annotations[0].value, "Cube");
    EXPECT_EQ(s.params[1].annotations[1].value, "word");
    EXPECT_EQ(s.params[2].type, EffectParamType::SamplerCube);
    ASSERT_EQ(s.techniques.size(), 2u);
    EXPECT_EQ(s.techniques[1].name, "Second");
    EXPECT_TRUE(s.techniques[1].passes.empty());
    ASSERT_EQ(s.techniques[0].passes.size(), 2u);
    const Vantor::EffectPassDecl& p = s.techniques[0].passes[0];
    EXPECT_EQ(p.name, "One");
    // The has flags record that the file named a state at all, apart from its value. That keeps
    // "depthwrite off" distinct from a pass that says nothing about depth writes.
    EXPECT_TRUE(p.hasBlend && p.blend);
    EXPECT_EQ(p.blendSrc, unsigned(GL_SRC_ALPHA));
    EXPECT_EQ(p.blendDst, unsigned(GL_ONE_MINUS_SRC_ALPHA));
    EXPECT_TRUE(p.hasDepthTest && p.depthTest);
    EXPECT_EQ(p.depthFunc, unsigned(GL_LEQUAL));
    EXPECT_TRUE(p.hasDepthWrite && !p.depthWrite);
    EXPECT_EQ(p.cullFace, unsigned(GL_FRONT));
    EXPECT_EQ(p.alphaFunc, unsigned(GL_GREATER));
    EXPECT_FLOAT_EQ(p.alphaRef, 0.25f);
    // Program text is verbatim, braces included, up to the closing marker.
    EXPECT_EQ(p.vertexSource, "  line a {}\n  }}\n");
    EXPECT_EQ(p.vertexLine, 15);
    EXPECT_FALSE(p.hasFragment);
    // The second pass names no states, and it takes none over from the pass before it.
    EXPECT_FALSE(s.techniques[0].passes[1].hasBlend);
}

// Each case is a short text with one fault and a part of the message it must give. Where the
// expected part includes "t.fx(n)", the line number is checked as well; the other cases check only
// the wording.
TEST(EffectParserTest, RefusesMalformedFilesNamingTheLine)
{
    struct Case
    {
        std::string text;
        std::string listing; // expected part of the message
    };
    const std::string longLine(1100, 'x');
    std::string manySamplers;
    for (int i = 0; i < 17; ++i)
        manySamplers += "param sampler2D S" + std::to_string(i) + "\n";
    // An unclosed program is reported at the line that opened it (3), not at the end of the file
    // where the search gave up. The last case passes its length explicitly, because a plain
    // literal would end at the zero: "param float A" is 13 characters, and the zero and the
    // newline make 15.
    const Case cases[] = {
        {"param float5 A\n", "t.fx(1): error: unknown parameter type 'float5'"},
        {"param float A\nparam float A\n", "t.fx(2): error: parameter 'A' declared twice"},
        {"param float4 A[3]\n", "only float4x4"},
        {"param float4x4 A[0]\n", "array size must be"},
        {"param float4x4 A[257]\n", "array size must be"},
        {"param float4x4 A[-1]\n", "bad array size"},
        {"param float2 A = 1\n", "needs 2 default numbers"},
        {"param float A = 1e999\n", "bad number"},
        {"param float A = nan\n", "bad number"},
        {"param sampler2D A = 1\n", "cannot have a default value"},
        {"param float gl_Foo\n", "parameter name expected"},
        {"param float A @Key\n", "annotation"},
        {"param float A @K \"open\n", "unterminated string"},
        {"param float A : \n", "semantic name expected"},
        {"param float A junk\n", "unexpected 'junk'"},
        {"pass\n", "t.fx(1): error: 'param' or 'technique' expected, found 'pass'"},
        {"technique\n", "technique name expected"},
        {"technique T\nbogus\n", "t.fx(2): error: '{' expected"},
        {"technique T {\n}\ntechnique T {\n}\n", "t.fx(3): error: technique 'T' declared twice"},
        {"technique T {\n pass {\n", "end of file inside a technique"},
        {"technique T {\n pass {\n  shiny on\n }\n}\n", "t.fx(3): error: unknown pass state 'shiny'"},
        {"technique T {\n pass {\n  blend on Foo One\n }\n}\n", "unknown blend factor"},
        {"technique T {\n pass {\n  blend on\n }\n}\n", "'blend off' or"},
        {"technique T {\n pass {\n  depthfunc Sometimes\n }\n}\n", "depthfunc"},
        {"technique T {\n pass {\n  cull on sideways\n }\n}\n", "unknown cull face"},
        {"technique T {\n pass {\n  alphatest on Greater x\n }\n}\n", "alpha test"},
        {"technique T {\n pass {\n  vertex\n }\n}\n", "'vertex <<<' expected"},
        {"technique T {\n pass {\n  vertex <<<\n  void main() {}\n",
         "t.fx(3): error: vertex program without"},
        {"technique T {\n pass {\n  fragment <<<\n>>>\n  fragment <<<\n>>>\n }\n}\n",
         "second fragment program"},
        {longLine + "\n", "line longer than"},
        {manySamplers, "t.fx(17): error: more than 16 samplers"},
        {std::string("param float A\0\n", 15), "zero byte"},
    };
    for (const Case& c : cases)
    {
        // A fresh source and listing for each case, so a message from the case before cannot
        // satisfy this one.
        EffectSource s;
        std::string listing;
        EXPECT_FALSE(Vantor::ParseEffectSource(c.text, "t.fx", s, listing)) << c.text;
        EXPECT_NE(listing.find(c.listing), std::string::npos) << c.text << " gave: " << listing;
        EXPECT_EQ(listing.back(), '\n');
    }
    // 65 techniques, one more than allowed. Their names differ, so the duplicate name error cannot
    // come first.
    std::string tooMany;
    for (int i = 0; i < 65; ++i)
        tooMany += "technique T" + std::to_string(i) + " {\n}\n";
    EffectSource s;
    std::string listing;
    EXPECT_FALSE(Vantor::ParseEffectSource(tooMany, "t.fx", s, listing));
    EXPECT_NE(listing.find("more than 64 techniques"), std::string::npos);
}

// The numbers are the kinds that the binding table stores, and the binding test below expects the
// same ones (10 for WorldViewProjection, 26 for Bones, 29 for LightPosition, 34 for Time). Moving
// an entry of the table changes both tests. A name must match in full: the shortened WorldViewProj
// gives -1.
TEST(EffectSemanticTest, TableMatchesWithoutCase)
{
    EXPECT_EQ(Vantor::EffectSemanticKind("Projection"), 0);
    EXPECT_EQ(Vantor::EffectSemanticKind("worldviewprojection"), 10);
    EXPECT_EQ(Vantor::EffectSemanticKind("WORLDVIEWPROJECTIONINVERSETRANSPOSE"), 11);
    EXPECT_EQ(Vantor::EffectSemanticKind("ProjectorWorldViewProjectionTexture"), 25);
    EXPECT_EQ(Vantor::EffectSemanticKind("bones"), 26);
    EXPECT_EQ(Vantor::EffectSemanticKind("LightPosition"), 29);
    EXPECT_EQ(Vantor::EffectSemanticKind("Time"), 34);
    EXPECT_EQ(Vantor::EffectSemanticKind("WorldViewProj"), -1);
    EXPECT_EQ(Vantor::EffectSemanticKind(""), -1);
}

TEST_F(EffectTest, FirstTechniqueThatCompilesIsChosen)
{
    REQUIRE_GL(ctx);
    const std::string text = "param float4x4 WorldViewProjection : WorldViewProjection\n" +
                             Technique("Broken", "gl_FragColor = undeclaredThing;") +
                             Technique("Working", "gl_FragColor = vec4(1.0);");
    Effect e;
    ASSERT_TRUE(e.LoadFromText("fallback.fx", text)) << log;
    EXPECT_EQ(e.TechniqueName(), "Working");
    // Exactly one failure: the broken technique is reported, and the working one adds no message
    // of its own.
    EXPECT_EQ(Occurrences(log, "did not validate."), 1) << log;
    EXPECT_NE(log.find("Technique Broken did not validate.\n"), std::string::npos);
    // The compiler's listing names the effect file's own line of the fault.
    EXPECT_NE(log.find("fallback.fx: technique Broken, pass 0: fragment program:"), std::string::npos) << log;
    EXPECT_NE(log.find("0:10("), std::string::npos) << log;
    EXPECT_EQ(log.find("No valid techniques"), std::string::npos);
}

// Four ways to fail, each with its own text: no technique compiles, no technique is declared, the
// text does not parse, the file cannot be opened. The first two end in the same message, while the
// last two put the listing straight after the failure line.
TEST_F(EffectTest, LoadFailuresKeepTheirMessages)
{
    REQUIRE_GL(ctx);
    {
        Effect e;
        EXPECT_FALSE(e.LoadFromText("none.fx", "param float4x4 WorldViewProjection : WorldViewProjection\n" +
                                                   Technique("Only", "gl_FragColor = nope;")));
        EXPECT_NE(log.find("Loading effect: none.fx\n"), std::string::npos);
        EXPECT_NE(log.find("Technique Only did not validate.\n"), std::string::npos);
        EXPECT_NE(log.find("No valid techniques found.\n"), std::string::npos);
    }
    // Without clearing, the "No valid techniques found." of the first block would also satisfy the
    // check in the next one.
    log.clear();
    {
        Effect e;
        EXPECT_FALSE(e.LoadFromText("empty.fx", "param float A\n"));
        EXPECT_NE(log.find("No valid techniques found.\n"), std::string::npos);
    }
    log.clear();
    {
        Effect e;
        EXPECT_FALSE(e.LoadFromText("bad.fx", "param floaty A\n"));
        EXPECT_NE(log.find("Call to cgCreateEffectFromFile failed\nbad.fx(1): error: unknown parameter type"),
                  std::string::npos)
            << log;
    }
    log.clear();
    {
        Effect e;
        EXPECT_FALSE(e.Load("/nonexistent/zarnok/missing.fx"));
        EXPECT_NE(
            log.find(
                "Call to cgCreateEffectFromFile failed\n/nonexistent/zarnok/missing.fx: error: cannot open"),
            std::string::npos)
            << log;
    }
}

// A binding pairs a semantic's kind with the index of the parameter that carries it. The semantic
// decides and not the name, so BONES binds through Palette, which has the same kind as Bones.
TEST_F(EffectTest, SemanticsBindInDeclarationOrder)
{
    REQUIRE_GL(ctx);
    const std::string text = "param float4x4 worldviewprojection : worldviewprojection\n"
                             "param float4x4 BONES[4] : Palette\n"
                             "param float3 Untagged\n"
                             "param float3 Odd : NotASemantic\n"
                             "param float3 L0 : LightPosition\n"
                             "param float4x4 Proj : ProjectorProjection\n"
                             "param float T : TIME\n"
                             "technique T\n{\n    pass\n    {\n    }\n}\n";
    Effect e;
    ASSERT_TRUE(e.LoadFromText("sem.fx", text)) << log;
    // Pairs of kind and parameter index. Parameters 2 (no semantic) and 3 (unknown semantic) get
    // no binding but still count in the numbering, so L0 is 4. The order is that of declaration
    // and not of kind: 29 comes before 12.
    const int expected[][2] = {{10, 0}, {26, 1}, {29, 4}, {12, 5}, {34, 6}};
    ASSERT_EQ(e.Bindings().count, 5);
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ(e.Bindings()[i].kind, expected[i][0]) << i;
        EXPECT_EQ(e.Bindings()[i].parameter, expected[i][1]) << i;
    }
    EXPECT_TRUE(e.Skinned());
    EXPECT_TRUE(e.UsesLights());
    EXPECT_TRUE(e.UsesProjectors());

    Effect plain;
    // Also shows that a technique with no passes counts as valid, so the load succeeds.
    ASSERT_TRUE(plain.LoadFromText("plain.fx", "param float4x4 Bones[2]\ntechnique T {\n}\n"));
    EXPECT_FALSE(plain.Skinned()); // a parameter without a semantic is never bound
    EXPECT_FALSE(plain.UsesLights());
    EXPECT_FALSE(plain.UsesProjectors());
    EXPECT_EQ(plain.NextPass(), -1); // a technique without passes
}

// Reads the stored values back through ParameterValue without drawing: the pass is empty, so the
// setters alone are tested.
TEST_F(EffectTest, SettersFollowTheBindingTable)
{
    REQUIRE_GL(ctx);
    const std::string text = "param float4x4 P : Projection\n"
                             "param float4x4 WV : WorldView\n"
                             "param float4x4 WVP : WorldViewProjection\n"
                             "param float4x4 WI : WorldInverse\n"
                             "param float3 Eye : EyePosition\n"
                             "param float4 Dir : EyeDirection = 0 0 0 7\n"
                             "param float3 L0 : LightPosition\n"
                             "param float3 L1 : LightPosition = 9 9 9\n"
                             "param float T : Time\n"
                             "param float4x4 PVP : ProjectorViewProjection\n"
                             "param float4x4 PWVP : ProjectorWorldViewProjection\n"
                             "param float4x4 B[2] : Bones\n"
                             "technique T\n{\n    pass\n    {\n    }\n}\n";
    Effect e;
    ASSERT_TRUE(e.LoadFromText("set.fx", text)) << log;
    // A scale that differs per axis, a rotated view and a shifted world do not commute, so a
    // product taken in the wrong order gives a different matrix and fails.
    Matrix4 P = Matrix4::Scale(2, 3, 4);
    Matrix4 V = Matrix4::RotationY(0.5f) * Matrix4::Translation(1, 2, 3);
    Matrix4 W = Matrix4::Translation(5, 0, 0);
    e.SetObjectParameters(P, V, W, Vector3(1, 2, 3));
    auto matrix = [&](const char* n)
    {
        Matrix4 m;
        const float* v = e.ParameterValue(e.GetParameter(n));
        std::copy(v, v + 16, m.m);
        return m;
    };
    EXPECT_EQ(matrix("P"), P);
    EXPECT_EQ(matrix("WV"), W * V);
    EXPECT_EQ(matrix("WVP"), W * V * P);
    EXPECT_EQ(matrix("WI"), W.Inverse());
    const float* eye = e.ParameterValue(e.GetParameter("Eye"));
    EXPECT_EQ(std::vector<float>(eye, eye + 3), (std::vector<float>{1, 2, 3}));
    // Minus the third column of the view; a 3-float value keeps the fourth component.
    const float* dir = e.ParameterValue(e.GetParameter("Dir"));
    // With row vectors the third column of the view is the camera's z axis in world space, and the
    // camera looks along minus z.
    EXPECT_FLOAT_EQ(dir[0], -V.At(0, 2));
    EXPECT_FLOAT_EQ(dir[1], -V.At(1, 2));
    EXPECT_FLOAT_EQ(dir[2], -V.At(2, 2));
    EXPECT_FLOAT_EQ(dir[3], 7);

    // One light: the first LightPosition takes it, the second keeps its value.
    Vector3 light(4, 5, 6);
    e.SetLights(&light, 1);
    const float* l0 = e.ParameterValue(e.GetParameter("L0"));
    const float* l1 = e.ParameterValue(e.GetParameter("L1"));
    EXPECT_EQ(std::vector<float>(l0, l0 + 3), (std::vector<float>{4, 5, 6}));
    EXPECT_EQ(std::vector<float>(l1, l1 + 3), (std::vector<float>{9, 9, 9}));

    e.SetTime(2.5f);
    EXPECT_FLOAT_EQ(*e.ParameterValue(e.GetParameter("T")), 2.5f);

    // No projectors: untouched; one: ViewProjection with the texture bias, WorldViewProjection
    // without it.
    e.SetProjectors(nullptr, 0);
    // A matrix parameter without a default starts as all zeros, and the object parameters set
    // above have not touched it either.
    EXPECT_EQ(matrix("PVP"), Matrix4::Zero());
    Vantor::EffectProjector projector{Matrix4::Translation(0, 0, -2), Matrix4::Scale(1, 1, 0.5f)};
    e.SetProjectors(&projector, 1);
    // Turns clip coordinates into texture coordinates: x becomes 0.5 * x + 0.5 * w, so with w = 1
    // the range -1 to 1 becomes 0 to 1, and y likewise. Elements 12 and 13 are the translation of
    // a row-vector matrix. Element 10 stays 0, so z is dropped.
    Matrix4 bias = Matrix4::Zero();
    bias.m[0] = bias.m[5] = bias.m[12] = bias.m[13] = 0.5f;
    bias.m[15] = 1;
    EXPECT_EQ(matrix("PVP"), projector.view * projector.projection * bias);
    EXPECT_EQ(matrix("PWVP"), projector.view * projector.projection);

    // More bones than the array holds are clamped to its size.
    Matrix4 bones[3] = {Matrix4::Translation(1, 0, 0), Matrix4::Translation(2, 0, 0),
                        Matrix4::Translation(3, 0, 0)};
    e.SetBones(bones, 3);
    const float* b = e.ParameterValue(e.GetParameter("B"));
    // Element 12 is a matrix's x translation, and the second matrix starts 16 floats on, so its
    // own is at 28. The third bone (3) has no room in an array of two.
    EXPECT_FLOAT_EQ(b[12], 1);
    EXPECT_FLOAT_EQ(b[16 + 12], 2);

    // Unknown names are reported once and ignored.
    e.SetFloat("Missing", 1);
    e.SetFloat("Missing", 2);
    EXPECT_EQ(Occurrences(log, "set.fx: no parameter named Missing\n"), 1) << log;
}

// Walks the whole cycle, 0, 1, -1 and then 0 again, and asks GL itself for the states before and
// after each reset.
TEST_F(EffectTest, PassesCycleAndStatesReset)
{
    REQUIRE_GL(ctx);
    const std::string text = "technique T\n{\n"
                             "    pass A\n    {\n        blend on SrcAlpha One\n        cull on\n    }\n"
                             "    pass B\n    {\n        depthtest on\n        depthwrite off\n    }\n}\n";
    Effect e;
    ASSERT_TRUE(e.LoadFromText("passes.fx", text)) << log;
    EXPECT_EQ(e.NextPass(), 0);
    e.SetPassState();
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    GLint value = 0;
    glGetIntegerv(GL_BLEND_DST, &value);
    EXPECT_EQ(value, GL_ONE);
    e.ResetPassState();
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
    EXPECT_EQ(e.NextPass(), 1);
    e.SetPassState();
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    GLboolean mask = GL_TRUE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
    EXPECT_EQ(mask, GL_FALSE);
    e.ResetPassState();
    glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
    // The reset has to turn depth writes on again: glClear obeys the depth mask, so with it off
    // the next clear would leave the old depths in place.
    EXPECT_EQ(mask, GL_TRUE);
    EXPECT_EQ(e.NextPass(), -1);
    EXPECT_EQ(e.PassIndex(), -1);
    EXPECT_EQ(e.NextPass(), 0);
}

TEST_F(EffectTest, ValuesSetBeforeAndDuringAPassReachThePixels)
{
    REQUIRE_GL(ctx);
    const std::string text = "param float4x4 WorldViewProjection : WorldViewProjection\n"
                             "param float4 Base = 0 0 0 1\n"
                             "param float4 Extra\n" +
                             Technique("T", "gl_FragColor = Base + Extra;");
    Effect e;
    ASSERT_TRUE(e.LoadFromText("values.fx", text)) << log;

    // The engine's translation by +1 in x moves the left-half quad to the right half, which
    // shows that M * v in GLSL applies the row-vector engine matrix.
    e.SetMatrix("WorldViewProjection", Matrix4::Translation(1, 0, 0));
    e.SetVector("Base", 1, 0, 0, 1);
    // Base is set before the pass and Extra while it runs. Their sum (1, 0, 0, 1) + (0, 0, 1, 0)
    // shows as 255, 0, 255, 255 only if both reached the program.
    DrawLeftHalf(e, [&] { e.SetVector("Extra", 0, 0, 1, 0); });
    EXPECT_EQ(ctx.Pixel(48, 32), (std::vector<uint8_t>{255, 0, 255, 255}));
    EXPECT_EQ(ctx.Pixel(16, 32), (std::vector<uint8_t>{0, 0, 0, 0}));

    // Values stay on the effect: the next frame changes only what it sets.
    e.SetMatrix("WorldViewProjection", Matrix4());
    // Base is not set again here: its red is still there and adds to the new green to give yellow.
    // The matrix had to be set back for the same reason, or the quad would still be drawn on the
    // right.
    DrawLeftHalf(e, [&] { e.SetVector("Extra", 0, 1, 0, 0); });
    EXPECT_EQ(ctx.Pixel(16, 32), (std::vector<uint8_t>{255, 255, 0, 255}));
    EXPECT_EQ(ctx.Pixel(48, 32), (std::vector<uint8_t>{0, 0, 0, 0}));
}

// The vertex program reads only the second matrix, so the quad moves to the right half only if the
// elements after the first are uploaded and in their order.
TEST_F(EffectTest, BoneMatricesReachTheProgramAsAnArray)
{
    REQUIRE_GL(ctx);
    const std::string text = "param float4x4 Palette[4] : Bones\n"
                             "technique T\n{\n    pass\n    {\n"
                             "        vertex <<<\n"
                             "        void main() { gl_Position = Palette[1] * gl_Vertex; }\n"
                             "        >>>\n"
                             "        fragment <<<\n"
                             "        void main() { gl_FragColor = vec4(1.0); }\n"
                             "        >>>\n    }\n}\n";
    Effect e;
    ASSERT_TRUE(e.LoadFromText("bones.fx", text)) << log;
    EXPECT_TRUE(e.Skinned());
    // More matrices than the array holds: the extra ones are dropped.
    Matrix4 bones[6];
    // The other matrices stay identity; using one of them by mistake would leave the quad on the
    // left.
    bones[1] = Matrix4::Translation(1, 0, 0);
    e.SetBones(bones, 6);
    DrawLeftHalf(e, [] {});
    EXPECT_EQ(ctx.Pixel(48, 32), (std::vector<uint8_t>{255, 255, 255, 255}));
    EXPECT_EQ(ctx.Pixel(16, 32), (std::vector<uint8_t>{0, 0, 0, 0}));
}

TEST_F(EffectTest, ValueSetWhileAnotherProgramIsBoundWaitsForItsPass)
{
    REQUIRE_GL(ctx);
    const std::string head =
        "param float4x4 WorldViewProjection : WorldViewProjection\nparam float4 C = 0 1 0 1\n";
    // Both effects are built from the same text, so their uniforms match, and a write meant for
    // one could change the colour of the other if it went to whichever program is bound.
    Effect a;
    Effect b;
    ASSERT_TRUE(a.LoadFromText("a.fx", head + Technique("T", "gl_FragColor = C;"))) << log;
    ASSERT_TRUE(b.LoadFromText("b.fx", head + Technique("T", "gl_FragColor = C;"))) << log;
    a.SetMatrix("WorldViewProjection", Matrix4());
    b.SetMatrix("WorldViewProjection", Matrix4());
    ASSERT_EQ(a.NextPass(), 0);
    a.SetPassState();
    // a's pass is still current, but b's program is bound: the value must not land in b.
    DrawLeftHalf(b, [&] { a.SetVector("C", 1, 0, 0, 1); });
    // Green is the default of C, so b was drawn with its own value.
    EXPECT_EQ(ctx.Pixel(16, 32), (std::vector<uint8_t>{0, 255, 0, 255}));
    // The technique has one pass, so this returns -1. Without it the first NextPass in the next
    // draw would return -1 instead, and nothing would be drawn.
    a.NextPass(); // ends a's cycle
    DrawLeftHalf(a, [] {});
    // Red shows that the value set while b was bound was kept and reached a's program when its
    // pass started.
    EXPECT_EQ(ctx.Pixel(16, 32), (std::vector<uint8_t>{255, 0, 0, 255}));
}

// Texture units are numbered over the samplers alone: Second is parameter 3 but gets unit 1, since
// neither the matrix nor Gap takes a unit. A parameter that is no sampler gives -1.
TEST_F(EffectTest, SamplersUseTheirUnits)
{
    REQUIRE_GL(ctx);
    const std::string text = "param float4x4 WorldViewProjection : WorldViewProjection\n"
                             "param sampler2D First\n"
                             "param float4 Gap\n"
                             "param sampler2D Second\n" +
                             Technique("T", "gl_FragColor = texture2D(First, vec2(0.5)) + texture2D(Second, "
                                            "vec2(0.5));");
    Effect e;
    ASSERT_TRUE(e.LoadFromText("samplers.fx", text)) << log;
    EXPECT_EQ(e.SamplerUnit(e.GetParameter("First")), 0);
    EXPECT_EQ(e.SamplerUnit(e.GetParameter("Gap")), -1);
    EXPECT_EQ(e.SamplerUnit(e.GetParameter("Second")), 1);
    GLuint tex[2];
    glGenTextures(2, tex);
    const uint8_t red[4] = {255, 0, 0, 255};
    const uint8_t blue[4] = {0, 0, 255, 255};
    for (int i = 0; i < 2; ++i)
    {
        glBindTexture(GL_TEXTURE_2D, tex[i]);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, i == 0 ? red : blue);
    }
    // Leaves no texture bound from the uploads, so what the draw samples must have been bound
    // through SetTexture.
    glBindTexture(GL_TEXTURE_2D, 0);
    e.SetMatrix("WorldViewProjection", Matrix4());
    e.SetTexture("First", tex[0]);
    DrawLeftHalf(e, [&] { e.SetTexture("Second", tex[1]); });
    // Red plus blue is (1, 0, 1, 2), and the alpha is clamped to 1. Had both samplers read the
    // same unit, one of the two colours would be missing.
    EXPECT_EQ(ctx.Pixel(16, 32), (std::vector<uint8_t>{255, 0, 255, 255}));
    glDeleteTextures(2, tex);
}

TEST_F(EffectTest, CacheLoadsAFileOnce)
{
    REQUIRE_GL(ctx);
    TempFolder folder("effect");
    ASSERT_TRUE(folder.Write("flat.fx", "param float4x4 WorldViewProjection : WorldViewProjection\n" +
                                            Technique("T", "gl_FragColor = vec4(1.0);")));
    const std::string path = folder.Path() + "flat.fx";

    Vantor::EffectCache().SetRoot(folder.Path());
    Effect* first = Vantor::LoadEffect("flat.fx");
    Effect* second = Vantor::LoadEffect("flat.fx");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    // The name is the root directly followed by the file name, not the short name given to
    // LoadEffect.
    EXPECT_EQ(first->Name(), path);
    // Counted before the missing file is asked for, so that only the two requests for flat.fx are
    // in the log.
    EXPECT_EQ(Occurrences(log, "Loading effect: "), 1);
    EXPECT_EQ(Vantor::LoadEffect("other.fx"), nullptr);
    // The failed load leaves no entry behind in the count.
    EXPECT_EQ(Vantor::EffectCache().Count(), 1);
}
} // namespace
