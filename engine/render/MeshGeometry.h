#pragma once
#include "core/Array.h"
#include "engine/math/Vector3.h"

#include <SDL2/SDL_opengl.h>
#include <cstdint>
#include <string>

namespace Vantor
{
// Vertex and index data of one mesh file, shared by the cached mesh and all its clones. The
// client-side arrays stay in memory after upload: processor skinning and saving read them.
// Every per-vertex array is either empty (absent) or holds at least one entry per position.
class MeshGeometry
{
public:
    struct Float2
    {
        float u = 0.0f;
        float v = 0.0f;
    };
    struct Float4
    {
        float x = 0.0f;
        float y = 0.0f;
        float z = 0.0f;
        float w = 0.0f;
    };

    // Where a geometry is drawn from.
    enum Storage : uint32_t
    {
        ClientMemory = 2,
        BufferObjects = 4,
    };

    MeshGeometry() = default;
    MeshGeometry(const MeshGeometry&) = delete;
    MeshGeometry& operator=(const MeshGeometry&) = delete;
    // Deletes the buffer objects it created.
    ~MeshGeometry();

    // Uploads every present array to its own static-draw buffer object and sets storage 4;
    // without buffer objects (or without a current GL context) storage becomes 2. Resets the
    // array and element-array bindings to 0.
    void Upload();
    // The largest distance of a position from the origin.
    void ComputeBounds();
    void DeleteBuffers();

    Array<Float4> colours;
    Array<Vector3> positions;
    Array<Vector3> normals;
    Array<Float2> uv1;
    Array<Float2> uv2;
    Array<uint32_t> indices;
    Array<Float4> weights;
    // Bone numbers held as floats.
    Array<Float4> boneIndices;
    Array<Vector3> binormals;
    Array<Vector3> tangents;

    GLuint positionBuffer = 0;
    GLuint uv1Buffer = 0;
    GLuint uv2Buffer = 0;
    GLuint normalBuffer = 0;
    GLuint colourBuffer = 0;
    GLuint indexBuffer = 0;
    GLuint boneIndexBuffer = 0;
    GLuint weightBuffer = 0;
    GLuint binormalBuffer = 0;
    GLuint tangentBuffer = 0;

    uint32_t storage = BufferObjects;
    GLenum primitive = GL_TRIANGLES;
    float boundsRadius = 0.0f;
    Vector3 boundsCentre;
    // The path the geometry was loaded from.
    std::string name;
    // The meshes sharing this geometry (the cache entry and its clones); the last one to go
    // deletes it.
    int users = 0;
};
} // namespace Vantor
