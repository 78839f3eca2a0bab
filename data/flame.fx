// Explosion flames and the shock ring, added onto the scene. "colour" is the bomb owner's colour
// and tints the fire; "alpha" fades it (it runs up to 2 at the height of the blast).
param float4x4 WorldViewProjection : WorldViewProjection
param float4x4 World : World
param float3 EyePos : EyePosition
param float Time : Time
param sampler2D FlameMap
param float3 colour = 1 0.5 0.1
param float alpha = 1
param float2 scroll = 0.3 -1.7
param float turbulence = 1
param float edgeFade = 1

technique Fire
{
    pass Base
    {
        depthtest on
        depthfunc LEqual
        depthwrite off
        cull off
        blend on One OneMinusSrcAlpha
        vertex <<<
        varying vec2 uv;
        varying float facing;
        void main()
        {
            vec4 p = World * gl_Vertex;
            vec3 n = normalize((World * vec4(gl_Normal, 0.0)).xyz);
            facing = abs(dot(n, normalize(EyePos - p.xyz)));
            uv = gl_MultiTexCoord0.xy;  // vertexformat position normal uvcoord1
            gl_Position = WorldViewProjection * gl_Vertex;
        }
        >>>
        fragment <<<
        varying vec2 uv;
        varying float facing;
        void main()
        {
            vec4 a = texture2D(FlameMap, uv + scroll * Time);
            vec4 b = texture2D(FlameMap, uv * 1.7 + vec2(-scroll.x, scroll.y * 1.3) * Time);
            float heat = a.a * mix(1.0, b.a * 1.8, turbulence);
            vec3 fire = mix(vec3(0.85, 0.12, 0.0), vec3(1.0, 0.9, 0.45), clamp(heat * heat * 0.6, 0.0, 1.0));
            vec3 rgb = mix(fire, colour * (0.4 + heat), 0.25);
            float edge = mix(1.0, pow(facing, 1.5), edgeFade);
            // Premultiplied: the fire adds its light and covers a little of what is behind it, so it
            // shows on snow as well as on dark rock.
            float k = clamp(alpha * 0.35 * heat * edge, 0.0, 1.0);
            gl_FragColor = vec4(rgb * k * 1.5, k * 0.55);
        }
        >>>
    }
}
