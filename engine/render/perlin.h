#pragma once
// Two-dimensional gradient (Perlin) noise with values in 0..1, smooth and repeatable: the same
// point always gives the same value.

namespace engine {

float PerlinNoise(float x, float y);

}  // namespace engine
