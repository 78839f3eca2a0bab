#include "engine/render/EdgeSmoothing.h"

#include "core/Log.h"
#include "engine/render/Effect.h"
#include "engine/render/GLFunctions.h"

#include <SDL2/SDL_opengl.h>
#include <cstring>

namespace Vantor
{
namespace
{
// The edge finder of the well-known fast approximate antialiasing, cut down to seven reads: the
// brightness of the four diagonal neighbours gives the edge's direction, the pixel is averaged
// with the two pixels along it. Pixels whose neighbourhood varies less than the threshold keep
// their own colour, so flat surfaces and the soft texture detail of the board stay as drawn.
// Every read is of one texel (the picture is sampled nearest): on a software renderer a filtered
// read costs about twice a plain one, and the full version's nine filtered reads cost more than
// the scene.
const char* const kEffectText = R"(// The smoothing pass over the finished picture.
param sampler2D Picture
param float2 Texel = 0 0

technique Smooth
{
    pass Copy
    {
        depthtest off
        depthwrite off
        cull off
        blend off
        alphatest off
        vertex <<<
        varying vec2 uv;
        void main()
        {
            uv = gl_Vertex.xy * 0.5 + 0.5;
            gl_Position = vec4(gl_Vertex.xy, 0.0, 1.0);
        }
        >>>
        fragment <<<
        varying vec2 uv;
        void main()
        {
            const vec3 toLuma = vec3(0.299, 0.587, 0.114);
            vec3 m = texture2D(Picture, uv).rgb;
            float lumaM = dot(m, toLuma);
            float nw = dot(texture2D(Picture, uv + vec2(-1.0, -1.0) * Texel).rgb, toLuma);
            float ne = dot(texture2D(Picture, uv + vec2(1.0, -1.0) * Texel).rgb, toLuma);
            float sw = dot(texture2D(Picture, uv + vec2(-1.0, 1.0) * Texel).rgb, toLuma);
            float se = dot(texture2D(Picture, uv + vec2(1.0, 1.0) * Texel).rgb, toLuma);
            float lumaMin = min(lumaM, min(min(nw, ne), min(sw, se)));
            float lumaMax = max(lumaM, max(max(nw, ne), max(sw, se)));

            // Along the edge: the brightness gradient turned a quarter, at least one pixel long
            // on its longer axis and at most two.
            vec2 dir = vec2((sw + se) - (nw + ne), (nw + sw) - (ne + se));
            float reduce = max((nw + ne + sw + se) * (0.25 / 8.0), 1.0 / 128.0);
            float scale = 1.0 / (min(abs(dir.x), abs(dir.y)) + reduce);
            dir = clamp(dir * scale, -2.0, 2.0) * Texel;
            vec3 along = 0.5 * (texture2D(Picture, uv - dir * 0.5).rgb + texture2D(Picture, uv + dir * 0.5).rgb);

            bool edge = lumaMax - lumaMin >= max(0.0833, lumaMax * 0.166);
            gl_FragColor = vec4(edge ? 0.5 * (m + along) : m, 1.0);
        }
        >>>
    }
}
)";
} // namespace

EdgeSmoothing::EdgeSmoothing() = default;

EdgeSmoothing::~EdgeSmoothing()
{
    picture.Release();
}

bool EdgeSmoothing::Initialise()
{
    if (!gl::GenFramebuffersEXT || !gl::BindFramebufferEXT || !gl::CheckFramebufferStatusEXT)
    {
        WriteLog("Edge smoothing needs framebuffer objects; drawing without it\n");
        return false;
    }
    auto loaded = std::make_unique<Effect>();
    if (!loaded->LoadFromText("edge smoothing", kEffectText))
    {
        WriteLog("Edge smoothing pass did not build; drawing without it\n");
        return false;
    }
    pictureParam = loaded->GetParameter("Picture");
    texelParam = loaded->GetParameter("Texel");
    effect = std::move(loaded);
    return true;
}

bool EdgeSmoothing::Begin(int width, int height, const float clearColour[4], bool clear)
{
    if (!effect || width <= 0 || height <= 0)
        return false;
    if (picture.Width() != width || picture.Height() != height)
    {
        if (!picture.Create(width, height, false))
        {
            // An incomplete framebuffer stays so; the window is drawn to directly from then on.
            WriteLog("Edge smoothing picture %ix%i cannot be made; drawing without it\n", width, height);
            effect.reset();
            return false;
        }
        glBindTexture(GL_TEXTURE_2D, picture.GetTexture()->TextureName());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    picture.SetClearColour(clearColour[0], clearColour[1], clearColour[2], clearColour[3]);
    picture.Begin();
    picture.BeginPass(0, clear);
    drawing = true;
    return true;
}

void EdgeSmoothing::End()
{
    if (!drawing)
        return;
    drawing = false;
    picture.End();
    // Texel centres: the picture is the window's size, so pixel and texel line up.
    const float texel[2] = {1.0f / float(picture.Width()), 1.0f / float(picture.Height())};
    effect->SetFloats(texelParam, texel, 2);
    effect->SetTexture(pictureParam, picture.GetTexture()->TextureName());
    while (effect->NextPass() != -1)
    {
        effect->SetPassState();
        glBegin(GL_TRIANGLES);
        glVertex2f(-1.0f, -1.0f);
        glVertex2f(3.0f, -1.0f);
        glVertex2f(-1.0f, 3.0f);
        glEnd();
        effect->ResetPassState();
    }
    // The picture is drawn into next frame: no unit may still hold it.
    effect->SetTexture(pictureParam, 0);
    gl::ActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, 0);
}

bool IsSoftwareRenderer(const char* renderer)
{
    if (!renderer)
        return false;
    for (const char* name : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer", "SwiftShader"})
        if (std::strstr(renderer, name))
            return true;
    return false;
}
} // namespace Vantor
