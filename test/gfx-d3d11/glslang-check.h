/* Debian's glslang HLSL front end as a check of generated HLSL. */
#pragma once

#include <string>

/* Exit code of glslangValidator reading path as HLSL of the stage (vertex or fragment);
 * -1 when it cannot run. */
int glslang_accepts(const std::string &path, bool vertex);
