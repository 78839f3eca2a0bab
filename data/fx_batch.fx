// Marks, glows and chips drawn in one batch: premultiplied vertex colours, so rgb adds light and
// alpha darkens what lies below (a scorch is black with alpha, a spark is colour without).
param float4x4 WorldViewProjection : WorldViewProjection

technique Premultiplied
{
    pass Base
    {
        depthtest on
        depthfunc LEqual
        depthwrite off
        cull off
        blend on One OneMinusSrcAlpha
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
