// Rising columns of light (a figure's death, a pickup taken): streaks scrolling along the column
// ("texScroll" per second), fading towards the top and at the silhouette, tinted by "colour". All
// but the texture read is worked out per vertex (the column's sides are single quads from its foot
// to its top).
param float4x4 WorldViewProjection : WorldViewProjection
param float4x4 World : World
param float3 EyePos : EyePosition
param float Time : Time
param sampler2D ColumnMap
param float3 colour = 1 1 1
param float alpha = 1
param float2 texScroll = 0 -1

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
            // vertexformat position normal colour uvcoord1
            uv = gl_MultiTexCoord0.xy + texScroll * (Time * 0.8);
            strength = alpha * (1.0 - gl_MultiTexCoord0.y) * gl_Color.a * (0.35 + 0.65 * facing) * 0.7;
            gl_Position = WorldViewProjection * gl_Vertex;
        }
        >>>
        fragment <<<
        varying vec2 uv;
        varying float strength;
        void main()
        {
            vec4 t = texture2D(ColumnMap, uv);
            gl_FragColor = vec4(colour * (0.6 + t.r) + vec3(0.4) * t.r, clamp((0.25 + 0.75 * t.a) * strength, 0.0, 1.0));
        }
        >>>
    }
}
