#pragma once
#include "engine/math/Vector3.h"

namespace Vantor
{
struct DebugColour
{
    float r = 1.0f;
    float g = 1.0f;
    float b = 1.0f;
    float a = 1.0f;
};

// Debug lines in world space through the current model-view and projection, drawn at once with
// no effect. Main thread only. Without a current GL context (a headless run) nothing is drawn.
void DrawLine(const Vector3& from, const Vector3& to, const DebugColour& colour);
// Three circles (about x, y and z) of the sphere.
void DrawWireSphere(const Vector3& centre, float radius, const DebugColour& colour);
// The twelve edges of an axis-aligned box reaching halfSize from the centre.
void DrawWireBox(const Vector3& centre, float halfSize, const DebugColour& colour);
} // namespace Vantor
