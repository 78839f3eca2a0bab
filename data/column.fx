// Rising columns of light (a figure's death, a pickup taken): streaks scrolling along the column
// ("texScroll" per second), fading towards the top and at the silhouette, tinted by "colour".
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
        varying float facing;
        varying float strength;
        void main()
        {
            vec4 p = World * gl_Vertex;
            vec3 n = normalize((World * vec4(gl_Normal, 0.0)).xyz);
            facing = abs(dot(n, normalize(EyePos - p.xyz)));
            uv = gl_MultiTexCoord0.xy;  // vertexformat position normal colour uvcoord1
            strength = gl_Color.a;
            gl_Position = WorldViewProjection * gl_Vertex;
        }
        >>>
        fragment <<<
        varying vec2 uv;
        varying float facing;
        varying float strength;
        void main()
        {
            vec4 t = texture2D(ColumnMap, uv + texScroll * Time * 0.8);
            float fade = (1.0 - uv.y) * strength * (0.35 + 0.65 * facing);
            vec3 rgb = colour * (0.6 + t.r) + vec3(0.4) * t.r;
            gl_FragColor = vec4(rgb, clamp(alpha * (0.25 + 0.75 * t.a) * fade * 0.7, 0.0, 1.0));
        }
        >>>
    }
}
