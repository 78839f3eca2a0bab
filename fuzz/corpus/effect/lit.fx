// Lit, textured surface with a fallback.
param float4x4 WorldViewProjection : WorldViewProjection
param float4x4 World : World
param float3 LightPos : LightPosition
param float4 Tint = 1 1 1 1
param float4x4 Bones[30] : Bones
param samplerCUBE Env @ResourceType "Cube"
param sampler2D DiffuseMap

technique Lit
{
    pass Base
    {
        depthtest on
        depthfunc LEqual
        depthwrite on
        cull on back
        blend on SrcAlpha OneMinusSrcAlpha
        alphatest on Greater 0.5
        vertex <<<
        void main() { gl_Position = WorldViewProjection * gl_Vertex; }
        >>>
        fragment <<<
        void main() { gl_FragColor = texture2D(DiffuseMap, gl_TexCoord[0].xy) * Tint; }
        >>>
    }
}

technique Unlit {
    pass {
        cull off
    }
}
