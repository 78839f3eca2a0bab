// Glowing shells and spirals (the shield, the teleport): a scrolling pattern, brightest at the
// silhouette, tinted by "colour" and faded by "alpha". All but the texture read is worked out per
// vertex.
param float4x4 WorldViewProjection : WorldViewProjection
param float4x4 World : World
param float3 EyePos : EyePosition
param float Time : Time
param sampler2D GlowMap
param float3 colour = 1 1 1
param float alpha = 1
param float2 scroll = 0 0
param float rim = 1

technique Additive
{
    pass Base
    {
        depthtest on
        depthfunc LEqual
        depthwrite off
        cull off
        blend on SrcAlpha One
        vertex <<<
        varying vec2 uv;
        varying float strength;
        void main()
        {
            vec4 p = World * gl_Vertex;
            vec3 n = normalize((World * vec4(gl_Normal, 0.0)).xyz);
            float facing = abs(dot(n, normalize(EyePos - p.xyz)));
            float edge = mix(1.0, 0.25 + 1.5 * pow(1.0 - facing, 2.0), rim);
            // vertexformat position normal colour uvcoord1
            uv = gl_MultiTexCoord0.xy + scroll * Time;
            strength = alpha * edge * gl_Color.a * 0.8;
            gl_Position = WorldViewProjection * gl_Vertex;
        }
        >>>
        fragment <<<
        varying vec2 uv;
        varying float strength;
        void main()
        {
            vec4 t = texture2D(GlowMap, uv);
            gl_FragColor = vec4(colour * 0.7 + vec3(0.3) * t.r, clamp(t.a * strength, 0.0, 1.0));
        }
        >>>
    }
}
