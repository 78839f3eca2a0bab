// Explosion flames. "colour" is the bomb owner's colour and tints the cooler edge of the fire;
// "alpha" is the explosion's life (it runs up to 2 at the height of the blast). Premultiplied: a
// flame covers the floor with its body and adds the light of its hot core, so it keeps its colour
// on snow as on rock; one pass, two texture reads (billows and licks). The shock ring has a
// program of its own (shockring.fx): every pixel here pays for this program only.
//
// Vertex colours tag the parts of a flame mesh: r is the size of the hot core inside a body (a
// part of the body's size: the eye sees a smaller shape of the same kind inside it, found from the
// body's outline), b tells a tube's axis (0.5 x, 1 z, 0 a round body), g marks an ember (b then
// its own phase); a shapes the flame body. The noise runs in world space, so pieces on
// neighbouring tiles burn as one fire.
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
        varying vec3 side;
        varying float body;
        varying float coreScale;
        varying float across;
        varying float ember;
        varying float emberTag;
        void main()
        {
            // vertexformat position normal colour uvcoord1
            vec4 v = gl_Vertex;
            // Embers rise out of the fire and fade, each on its own phase.
            float rise = fract(Time * 0.9 + gl_Color.b * 7.0);
            v.y += gl_Color.g * rise * 2.6;
            ember = gl_Color.g * sin(3.14159 * rise);
            emberTag = gl_Color.g;
            vec4 p = World * v;
            vec3 n = normalize((World * vec4(gl_Normal, 0.0)).xyz);
            // The body thins towards its silhouette.
            vec3 eye = normalize(EyePos - p.xyz);
            float f = abs(dot(n, eye));
            body = pow(f, 1.2) * gl_Color.a;
            // The core: "side" is the normal's part across the line of sight (for a tube, across
            // its axis too, so b 0.5: a tube along x, 1: along z). It runs linearly over the
            // picture from the body's middle to its outline, where its length is 1, so a core of
            // k times the body's size shows where its length is below k; a tube faces the eye at
            // most as much as the eye looks across its axis ("across").
            vec3 axis = gl_Color.g < 0.5 && gl_Color.b > 0.25 ?
                            normalize((World * vec4(gl_Color.b > 0.75 ? vec3(0.0, 0.0, 1.0) : vec3(1.0, 0.0, 0.0), 0.0)).xyz) :
                            vec3(0.0);
            float along = dot(axis, eye);
            across = max(1.0 - along * along, 0.01);
            vec3 sight = (eye - along * axis) / sqrt(across);
            side = n - dot(n, sight) * sight;
            coreScale = gl_Color.r > 0.0 ? 1.0 / (gl_Color.r * gl_Color.r) : 1000.0;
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
        varying vec3 side;
        varying float body;
        varying float coreScale;
        varying float across;
        varying float ember;
        varying float emberTag;

        // The colour of fire of heat t (0 to 1.5): deep red through orange and yellow to white.
        vec3 Fire(float t)
        {
            return vec3(0.6, 0.07, 0.0) + vec3(0.4, 0.38, 0.02) * smoothstep(0.1, 0.55, t) +
                   vec3(0.0, 0.45, 0.25) * smoothstep(0.45, 1.0, t) + vec3(0.0, 0.1, 0.6) * smoothstep(0.9, 1.4, t);
        }

        void main()
        {
            float life = clamp(alpha * 0.5, 0.0, 1.0);
            if (emberTag > 0.5)
            {
                float d = clamp(1.0 - length(quad - 0.5) * 2.0, 0.0, 1.0);
                gl_FragColor = vec4(vec3(1.0, 0.72, 0.3) * d * d * ember * 2.0 * smoothstep(0.1, 0.5, life), 0.0);
                return;
            }
            // The body's density gives its ragged shape and how much of the floor it hides; its
            // heat, highest where it faces the eye, gives the colour. The core inside it adds its
            // light, hotter still, from the same noise mixed the other way. As the explosion dies
            // the fire thins into tongues and goes out.
            float a = texture2D(FlameMap, uvA).r, b = texture2D(LickMap, uvB).r;
            float n = a * 0.65 + b * 0.35;
            float nCore = a * 0.35 + b * 0.65;
            float fade = (1.0 - life) * 0.75;
            float density = body * (0.45 + 0.7 * n) - fade;
            float t = clamp(body * (0.1 + 0.8 * smoothstep(0.15, 0.85, n)) - fade, 0.0, 1.5);
            vec3 fire = Fire(t);
            fire = mix(fire, fire * (0.35 + 0.9 * colour), tint * (1.0 - smoothstep(0.6, 1.2, t)));
            float solid = smoothstep(0.05, 0.35, density);

            float inCore = 1.0 - dot(side, side) * coreScale;
            float coreBody = pow(max(inCore, 0.0) * across, 0.6);
            float tCore = clamp(coreBody * (0.1 + 0.8 * smoothstep(0.15, 0.85, nCore)) + 0.65 * nCore - fade, 0.0, 1.5);
            float coreSolid = smoothstep(0.05, 0.35, coreBody * (0.45 + 0.7 * nCore) - fade);
            vec3 core = Fire(tCore) * (max(coreSolid, smoothstep(0.0, 0.3, tCore)) * step(0.0, inCore));

            gl_FragColor = vec4((fire * solid + core) * glow * (0.7 + 0.5 * life), cover * solid);
        }
        >>>
    }
}
