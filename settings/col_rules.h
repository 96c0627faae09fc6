#pragma once
#include "platform/input_file.h"

#include <cstdint>
#include <string>
#include <vector>

// Texture name filter: a base text that must occur, and texts that must not occur (from both lists).
struct ColTextureFilter {
    std::string base;                   // may be empty; a filter without base never matches
    std::vector<std::string> plusList;  // entries after '+' (act as exclusions, like minusList)
    std::vector<std::string> minusList; // entries after '-'
};

// One shader named in a block: its name hash, the hash of "gta_" + name, and an optional texture filter.
struct ColShaderEntry {
    uint32_t nameHash;
    uint32_t prefixedHash;
    bool hasTextureFilter;
    ColTextureFilter filter; // meaningful only when hasTextureFilter is true
};

// One block of the rules file: a material number with the shaders and texture filters that select it.
struct ColMaterialRule {
    uint32_t material;
    std::vector<ColShaderEntry> shaders;
    std::vector<ColTextureFilter> textures;
};

// All rules in file order, and the one rule collecting every entry of every skip block.
struct ColMaterialRules {
    std::vector<ColMaterialRule> rules;
    ColMaterialRule skip;
};

// Reads the rules of a rules file's text into *out (cleared first).
void readColMaterialRulesText(const std::string& text, ColMaterialRules* out);

// Reads the rules file at path into *out (cleared first) when it is a regular file of at most kMaxConfigFileBytes;
// otherwise *out stays empty. Reports nothing; the result tells which it was.
SmallFileRead loadColMaterialRulesFromFile(const char* path, ColMaterialRules* out);

// True when the filter matches the texture name (null or empty names never match).
bool filterMatches(const ColTextureFilter& filter, const char* textureName);

// True when one of the rule's shader entries or texture filters matches the shader hash and texture name.
bool ruleMatches(const ColMaterialRule& rule, uint32_t shaderHash, const char* textureName);

// Material number of the first rule that matches; 0 when none does.
uint32_t findColMaterial(const ColMaterialRules& rules, uint32_t shaderHash, const char* textureName);

// True when the skip rule matches: such a geometry gets no collision.
bool isCollisionSkipped(const ColMaterialRules& rules, uint32_t shaderHash, const char* textureName);
