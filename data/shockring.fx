// The explosion's shock ring: a bright front with a glow on the floor inside it, all in the
// texture (v runs across the ring). "alpha" fades it, "colour" (the bomb owner's) tints it by
// "tint", "glow" is its brightness. Adds light only; one texture read.
param float4x4 WorldViewProjection : WorldViewProjection
param float Time : Time
param sampler2D RingMap
param float3 colour = 1 0.5 0.1
param float alpha = 1
param float2 scroll = 0.03 0
param float glow = 1
param float tint = 0.5

technique Ring
{
    pass Base
    {
        depthtest on
        depthfunc LEqual
        depthwrite off
        cull on back
        blend on One One
        vertex <<<
        varying vec2 uv;
        varying vec3 light;
        void main()
        {
            // vertexformat position uvcoord1
            uv = gl_MultiTexCoord0.xy + scroll * Time;
            light = mix(vec3(1.0), colour * 0.8 + 0.4, tint) * (glow * alpha);
            gl_Position = WorldViewProjection * gl_Vertex;
        }
        >>>
        fragment <<<
        varying vec2 uv;
        varying vec3 light;
        void main()
        {
            gl_FragColor = vec4(texture2D(RingMap, uv).rgb * light, 0.0);
        }
        >>>
    }
}
