// Explosion flames. "colour" is the bomb owner's colour and tints the cooler edge of the fire;
// "alpha" is the explosion's life (it runs up to 2 at the height of the blast). Premultiplied: a
// flame covers the floor with its body and adds the light of its core, so it keeps its colour on
// snow as on rock; one pass, two texture reads (billows and licks). The floor the fire lights and the shock ring have
// programs of their own (firelight.fx, shockring.fx): every pixel here pays for this program only.
//
// Vertex colours tag the parts of a flame mesh: r is the hot core, g marks an ember (b its own
// phase); a shapes the flame body. The noise runs in world space, so pieces on neighbouring tiles
// burn as one fire.
param float4x4 WorldViewProjection : WorldViewProjection
param float4x4 World : World
param float3 EyePos : EyePosition
param float Time : Time
param sampler2D FlameMap
param sampler2D LickMap
param float3 colour = 1 0.5 0.1
param float alpha = 1
param float2 scroll = 0.12 -0.55
param float cover = 0.8
param float glow = 1
param float tint = 0.25

technique Fire
{
    pass Base
    {
        depthtest on
        depthfunc LEqual
        depthwrite off
        cull on back
        blend on One OneMinusSrcAlpha
        vertex <<<
        varying vec2 uvA;
        varying vec2 uvB;
        varying vec2 quad;
        varying float body;
        varying float ember;
        varying vec2 tag;
        void main()
        {
            // vertexformat position normal colour uvcoord1
            tag = gl_Color.rg;
            vec4 v = gl_Vertex;
            // Embers rise out of the fire and fade, each on its own phase.
            float rise = fract(Time * 0.9 + gl_Color.b * 7.0);
            v.y += gl_Color.g * rise * 2.6;
            ember = gl_Color.g * sin(3.14159 * rise);
            vec4 p = World * v;
            vec3 n = normalize((World * vec4(gl_Normal, 0.0)).xyz);
            // The body thins towards its silhouette.
            body = pow(abs(dot(n, normalize(EyePos - p.xyz))), 1.2) * gl_Color.a;
            quad = gl_MultiTexCoord0.xy;
            vec2 at = p.xz * 0.17 + vec2(0.0, p.y * 0.1);
            uvA = at + scroll * Time;
            uvB = at * 1.9 + vec2(-scroll.x, scroll.y * 1.4) * Time;
            gl_Position = WorldViewProjection * v;
        }
        >>>
        fragment <<<
        varying vec2 uvA;
        varying vec2 uvB;
        varying vec2 quad;
        varying float body;
        varying float ember;
        varying vec2 tag;
        void main()
        {
            float life = clamp(alpha * 0.5, 0.0, 1.0);
            if (tag.g > 0.5)
            {
                float d = clamp(1.0 - length(quad - 0.5) * 2.0, 0.0, 1.0);
                gl_FragColor = vec4(vec3(1.0, 0.72, 0.3) * d * d * ember * 2.0 * smoothstep(0.1, 0.5, life), 0.0);
                return;
            }
            // The body's density gives its ragged shape and how much of the floor it hides; its
            // heat, highest where it faces the eye and in its core, gives the colour. As the
            // explosion dies the fire thins into tongues and goes out.
            float n = texture2D(FlameMap, uvA).r * 0.65 + texture2D(LickMap, uvB).r * 0.35;
            float fade = (1.0 - life) * 0.75;
            float density = body * (0.45 + 0.7 * n) - fade;
            float heat = body * (0.1 + 0.8 * smoothstep(0.15, 0.85, n)) + tag.r * 0.65 * n - fade;
            float t = clamp(heat, 0.0, 1.5);
            vec3 fire = vec3(0.6, 0.07, 0.0) +
                        vec3(0.4, 0.38, 0.02) * smoothstep(0.1, 0.55, t) +
                        vec3(0.0, 0.45, 0.25) * smoothstep(0.45, 1.0, t) +
                        vec3(0.0, 0.1, 0.6) * smoothstep(0.9, 1.4, t);
            fire = mix(fire, fire * (0.35 + 0.9 * colour), tint * (1.0 - tag.r) * (1.0 - smoothstep(0.6, 1.2, t)));
            float solid = smoothstep(0.05, 0.35, density);
            float coverage = cover * solid * (1.0 - tag.r);
            gl_FragColor = vec4(fire * max(solid, smoothstep(0.0, 0.3, t) * tag.r) * glow * (0.7 + 0.5 * life), coverage);
        }
        >>>
    }
}
