/*
 * Copies a mesh's client-side arrays into OpenGL buffer objects and releases them again. Upload
 * refreshes the bounds, then either falls back to client memory or replaces the old buffers with
 * one per non-empty array. A buffer name of 0 means no buffer, which is how deletion knows what to
 * skip.
 */
#include "engine/render/MeshGeometry.h"

#include "engine/render/GLFunctions.h"
#include "engine/render/RenderDevice.h"

#include <SDL2/SDL_video.h>

namespace Vantor
{
namespace
{
template <typename T> GLuint UploadArray(GLenum target, const Array<T>& data)
{
    if (data.count == 0)
        return 0;
    GLuint buffer = 0;
    gl::GenBuffers(1, &buffer);
    gl::BindBuffer(target, buffer);
    // The size is in bytes: 100 Float4 entries of 16 bytes give 1600.
    gl::BufferData(target, GLsizeiptr(sizeof(T)) * data.count, data.items, GL_STATIC_DRAW);
    return buffer;
}

bool BufferObjectsAvailable()
{
    // Having no device is not a refusal: the function pointers and the current context then decide
    // alone.
    if (RenderDevice* device = GetRenderDevice())
        if (!device->BuffersSupported())
            return false;
    return SDL_GL_GetCurrentContext() != nullptr && gl::GenBuffers && gl::BindBuffer && gl::BufferData &&
           gl::DeleteBuffers;
}
} // namespace

MeshGeometry::~MeshGeometry()
{
    DeleteBuffers();
}

void MeshGeometry::Upload()
{
    ComputeBounds();
    if (!BufferObjectsAvailable())
    {
        storage = ClientMemory;
        return;
    }
    // A repeated upload would otherwise overwrite the old names and leak their buffers.
    DeleteBuffers();
    storage = BufferObjects;
    positionBuffer = UploadArray(GL_ARRAY_BUFFER, positions);
    normalBuffer = UploadArray(GL_ARRAY_BUFFER, normals);
    uv1Buffer = UploadArray(GL_ARRAY_BUFFER, uv1);
    uv2Buffer = UploadArray(GL_ARRAY_BUFFER, uv2);
    colourBuffer = UploadArray(GL_ARRAY_BUFFER, colours);
    weightBuffer = UploadArray(GL_ARRAY_BUFFER, weights);
    boneIndexBuffer = UploadArray(GL_ARRAY_BUFFER, boneIndices);
    tangentBuffer = UploadArray(GL_ARRAY_BUFFER, tangents);
    binormalBuffer = UploadArray(GL_ARRAY_BUFFER, binormals);
    indexBuffer = UploadArray(GL_ELEMENT_ARRAY_BUFFER, indices);
    gl::BindBuffer(GL_ARRAY_BUFFER, 0);
    gl::BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

void MeshGeometry::ComputeBounds()
{
    // Without positions the radius stays 0; (3, 4, 0) and (0, 0, 2) give 5, measured from the
    // origin.
    float best = 0.0f;
    for (const Vector3& p : positions)
    {
        float l = p.Length();
        if (l > best)
            best = l;
    }
    boundsRadius = best;
    boundsCentre = Vector3();
}

void MeshGeometry::DeleteBuffers()
{
    GLuint* names[] = {&positionBuffer, &uv1Buffer,       &uv2Buffer,    &normalBuffer,   &colourBuffer,
                       &indexBuffer,    &boneIndexBuffer, &weightBuffer, &binormalBuffer, &tangentBuffer};
    bool any = false;
    for (GLuint* n : names)
        any = any || *n != 0;
    // Without a context the names died with it.
    if (any && gl::DeleteBuffers && SDL_GL_GetCurrentContext() != nullptr)
        for (GLuint* n : names)
            if (*n != 0)
                gl::DeleteBuffers(1, n);
    // Zeroed even when nothing could be deleted, so a second call finds no stale names.
    for (GLuint* n : names)
        *n = 0;
}
} // namespace Vantor
