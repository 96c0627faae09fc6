#pragma once
// Drawable dictionary and fragment records: field offsets.
#include "resource/drawable_records.h"

// RscDrawableDictionary
constexpr uint32_t kDictionaryNameHashes = 0x20; // value list of 32-bit hashes (its count is not used)
constexpr uint32_t kDictionaryDrawables = 0x30;  // pointer list of drawables
constexpr uint32_t kDictionarySize = 0x40;

// RscFragment
constexpr uint32_t kFragmentDrawable = 0x30;
constexpr uint32_t kFragmentPhysicsLodGroup = 0xF0;
constexpr uint32_t kFragmentLights = 0x110;
constexpr uint32_t kFragmentSize = 0x120;

// RscPhysicsLodGroup
constexpr uint32_t kPhysicsLodGroupFirstLod = 0x10;
constexpr uint32_t kPhysicsLodGroupSize = 0x20;

// RscPhysicsLod
constexpr uint32_t kPhysicsLodChildren = 0xD0;    // array of childCount 8-byte slots
constexpr uint32_t kPhysicsLodChildCount = 0x11E; // 8-bit count
constexpr uint32_t kPhysicsLodSize = 0x120;

// RscFragmentChild
constexpr uint32_t kFragmentChildBoneId = 0x12;
constexpr uint32_t kFragmentChildDrawable = 0xA0;
constexpr uint32_t kFragmentChildSize = 0xB0;
