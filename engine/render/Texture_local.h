#pragma once
// Shared by the texture sources only.
#include "engine/render/TextureFile.h"

#include <memory>
#include <string>

namespace Vantor::detail
{
// Logs and counts pending GL errors (through the render device when there is one).
int CheckGLErrors();
// The reader for a path by its last three characters: "dds", "tga", else Radiance HDR.
std::unique_ptr<TextureFile> MakeReader(const std::string& path);
} // namespace Vantor::detail
