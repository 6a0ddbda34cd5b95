#pragma once
// The contact map's GLSL 3.30 program: one text holding both stages,
// multiregion_vertex and multiregion_fragment. The renderer compiles it at run
// time, once per stage.

#include <QByteArray>

namespace contactmap {

enum class ShaderStage { vertex, fragment };

// The whole program text, as kept in the application.
const char *multiRegionShaderSource();

// The text one stage compiles: the version line, the stage's define, the program.
QByteArray multiRegionStageSource(ShaderStage stage);

} // namespace contactmap
