// Soft blob shadows: the vertex colour's alpha darkens what is already drawn.
param float4x4 WorldViewProjection : WorldViewProjection

technique Blend
{
    pass Base
    {
        depthtest on
        depthfunc LEqual
        depthwrite off
        cull off
        blend on SrcAlpha OneMinusSrcAlpha
        vertex <<<
        void main()
        {
            gl_FrontColor = gl_Color;  // vertexformat position colour
            gl_Position = WorldViewProjection * gl_Vertex;
        }
        >>>
        fragment <<<
        void main() { gl_FragColor = gl_Color; }
        >>>
    }
}
