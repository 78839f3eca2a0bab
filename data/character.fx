// The player figure, skinned on the graphics card. Vertex colours carry the base colour of each
// part; their alpha says how much of the body colour ("colour", set per figure) tints it.
param float4x4 WorldViewProjection : WorldViewProjection
param float4x4 World : World
param float3 EyePos : EyePosition
param float4x4 Bones[20] : Bones
param float3 colour = 1 1 1

technique Skinned
{
    pass Base
    {
        depthtest on
        depthfunc LEqual
        depthwrite on
        cull on back
        blend off
        vertex <<<
        varying vec3 normal;
        varying vec3 toEye;
        varying vec3 base;
        void main()
        {
            // vertexformat position normal colour bones: the bone numbers on set 0. The figure is
            // rigidly skinned (each vertex follows one bone with weight 1), so one matrix moves
            // it; a mesh with blended influences would need the weights back.
            mat4 skin = Bones[int(gl_MultiTexCoord0.x + 0.5)];
            vec4 p = skin * gl_Vertex;
            vec3 n = (skin * vec4(gl_Normal, 0.0)).xyz;
            normal = (World * vec4(n, 0.0)).xyz;
            toEye = EyePos - (World * p).xyz;
            base = gl_Color.rgb * mix(vec3(1.0), colour, gl_Color.a);
            gl_Position = WorldViewProjection * p;
        }
        >>>
        fragment <<<
        varying vec3 normal;
        varying vec3 toEye;
        varying vec3 base;
        void main()
        {
            vec3 n = normalize(normal);
            vec3 sun = normalize(vec3(0.5, 1.0, 0.4));
            float diffuse = max(dot(n, sun), 0.0);
            vec3 e = normalize(toEye);
            // Whole powers by multiplying: the same values as pow() for less work per pixel.
            float r = 1.0 - max(dot(n, e), 0.0);
            float rim = r * r * r;
            vec3 h = normalize(sun + e);
            float s2 = max(dot(n, h), 0.0);
            s2 *= s2;
            float s4 = s2 * s2;
            float s16 = s4 * s4;
            s16 *= s16;
            float highlight = s16 * s4 * 0.35;
            vec3 light = vec3(0.45) + vec3(0.75) * diffuse;
            // The rim lights the outline in the player's own colour, so a figure stands out on any
            // floor, its pale face included.
            vec3 edge = (colour * 0.75 + 0.25) * rim * 0.8;
            gl_FragColor = vec4(base * light + vec3(highlight) + edge, 1.0);
        }
        >>>
    }
}
