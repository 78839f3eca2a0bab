// The shiny things on the board (the bomb, the pickup's plinth): lit.fx with a highlight of the
// sun, worked out per vertex like the rest of the light.
param float4x4 WorldViewProjection : WorldViewProjection
param float4x4 World : World
param float3 EyePos : EyePosition
param sampler2D DiffuseMap
param float ambient = 0.5
param float shininess = 0
param float emissive = 0

technique Lit
{
    pass Base
    {
        depthtest on
        depthfunc LEqual
        depthwrite on
        cull on back
        blend off
        vertex <<<
        varying vec2 uv;
        varying vec3 lit;
        varying vec3 highlight;
        void main()
        {
            vec4 p = World * gl_Vertex;
            uv = gl_MultiTexCoord0.xy;  // vertexformat position normal colour uvcoord1
            // Lit per vertex: the board, the crates and the walls are flat faces, where a vertex
            // gets the light every pixel would, and the pixels then only read the texture.
            vec3 n = normalize((World * vec4(gl_Normal, 0.0)).xyz);
            vec3 sun = normalize(vec3(0.5, 1.0, 0.4));
            float diffuse = max(dot(n, sun), 0.0);
            vec3 sky = mix(vec3(0.55, 0.5, 0.5), vec3(1.0, 1.0, 1.05), n.y * 0.5 + 0.5);
            vec3 light = sky * ambient + vec3(1.0, 0.97, 0.9) * diffuse * (1.0 - ambient * 0.5);
            lit = gl_Color.rgb * mix(light, vec3(1.0), emissive);
            vec3 h = normalize(sun + normalize(EyePos - p.xyz));
            highlight = vec3(shininess > 0.0 ? pow(max(dot(n, h), 0.0), 24.0) * shininess : 0.0);
            gl_Position = WorldViewProjection * gl_Vertex;
        }
        >>>
        fragment <<<
        varying vec2 uv;
        varying vec3 lit;
        varying vec3 highlight;
        void main()
        {
            gl_FragColor = vec4(texture2D(DiffuseMap, uv).rgb * lit + highlight, 1.0);
        }
        >>>
    }
}
