// The floor under an explosion's fire, lit by it: a warm halo past the flames' edge, strongest
// under the middle of an arm (u runs across it), faded by the vertex alpha (towards an arm's
// tip) and by "alpha", the explosion's life (up to 2 at the height of the blast). "colour" is the
// bomb owner's colour and tints the light by "tint". Adds light only, with no texture read:
// this is the biggest area the explosion covers.
param float4x4 WorldViewProjection : WorldViewProjection
param float3 colour = 1 0.5 0.1
param float alpha = 1
param float tint = 0.25

technique Light
{
    pass Base
    {
        depthtest on
        depthfunc LEqual
        depthwrite off
        cull on back
        blend on One One
        vertex <<<
        varying float across;
        varying vec3 light;
        void main()
        {
            // vertexformat position colour uvcoord1
            across = gl_MultiTexCoord0.x * 2.0 - 1.0;
            float life = clamp(alpha * 0.5, 0.0, 1.0);
            light = vec3(1.0, 0.42, 0.08) * mix(vec3(1.0), colour * 0.7 + 0.3, tint) * (gl_Color.a * life * 0.7);
            gl_Position = WorldViewProjection * gl_Vertex;
        }
        >>>
        fragment <<<
        varying float across;
        varying vec3 light;
        void main()
        {
            float k = 1.0 - abs(across);
            gl_FragColor = vec4(light * (k * k), 0.0);
        }
        >>>
    }
}
