// Opaque surfaces of the board and the scenery: a texture times the vertex colour, lit by one
// fixed sun and a sky/ground ambient, with optional self-illumination. The sun stands behind
// the board's far left corner as the camera sees it: tops are bright, the sides that face the
// camera lie in shade, and shadows fall towards the near right. Vertex colours carry the
// occlusion the baker worked out (dark at the foot of walls and crates). Matte: the floor, the
// walls and the ground fill the screen, so no highlight rides along to their pixels; the shiny
// things (the bomb, the pickup's plinth) use lit_shiny.fx.
param float4x4 WorldViewProjection : WorldViewProjection
param float4x4 World : World
param sampler2D DiffuseMap
param float ambient = 0.5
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
        void main()
        {
            uv = gl_MultiTexCoord0.xy;  // vertexformat position normal colour uvcoord1
            // Lit per vertex: the board, the crates and the walls are flat faces, where a vertex
            // gets the light every pixel would, and the pixels then only read the texture.
            vec3 n = normalize((World * vec4(gl_Normal, 0.0)).xyz);
            vec3 sun = normalize(vec3(0.5, 1.0, 0.4));
            float diffuse = max(dot(n, sun), 0.0);
            vec3 sky = mix(vec3(0.55, 0.5, 0.5), vec3(1.0, 1.0, 1.05), n.y * 0.5 + 0.5);
            vec3 light = sky * ambient + vec3(1.0, 0.97, 0.9) * diffuse * (1.0 - ambient * 0.5);
            lit = gl_Color.rgb * mix(light, vec3(1.0), emissive);
            gl_Position = WorldViewProjection * gl_Vertex;
        }
        >>>
        fragment <<<
        varying vec2 uv;
        varying vec3 lit;
        void main()
        {
            gl_FragColor = vec4(texture2D(DiffuseMap, uv).rgb * lit, 1.0);
        }
        >>>
    }
}
