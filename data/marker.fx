// The team marker: a see-through arrow in the team's colour ("colour", "alpha").
param float4x4 WorldViewProjection : WorldViewProjection
param float4x4 World : World
param float3 colour = 1 1 1
param float alpha = 0.8

technique Blend
{
    pass Base
    {
        depthtest on
        depthfunc LEqual
        depthwrite off
        cull on back
        blend on SrcAlpha OneMinusSrcAlpha
        vertex <<<
        varying float light;
        void main()
        {
            vec3 n = normalize((World * vec4(gl_Normal, 0.0)).xyz);  // vertexformat position normal
            light = 0.55 + 0.6 * max(dot(n, normalize(vec3(0.5, 1.0, 0.4))), 0.0);
            gl_Position = WorldViewProjection * gl_Vertex;
        }
        >>>
        fragment <<<
        varying float light;
        void main() { gl_FragColor = vec4(colour * light, alpha); }
        >>>
    }
}
