#pragma once
#include <cstdint>

// NameHash of a zero-terminated text: the hash that names shaders, parameters, samplers and hashed outputs.
uint32_t NameHash(const char* text);
