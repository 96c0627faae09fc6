#pragma once
// Drawable to Wavefront OBJ and MTL text: the material text (one material per shader) and the OBJ text (vertices,
// texture coordinates and faces of up to two models).
#include "resource/source_view.h"
#include "settings/settings.h"

#include <string>
#include <vector>

// The models the OBJ holds: LOD lists 0, 1, 2 in order, the first three slots of each, at most two non-null models.
std::vector<const SrcModel*> chooseObjModels(const SrcDrawable& drawable);

// The text of mat.mtl: per shader "newmtl <nameHash>-<fileNameHash>", "\tmap_Ka <diffuse>" and, with
// bExportNormalMap, "\tmap_bump <normal map>".
std::string buildMtlText(const SrcDrawable& drawable, const Settings& settings);

// The text of the .obj for the chosen models; false (and *whyNot) when a vertex read of the export (positions at
// offset 0, texture coordinates 0 at their standard-layout offset) would leave the vertex data's block.
bool buildObjText(const SrcDrawable& drawable, const std::vector<const SrcModel*>& models, std::string* text,
                  std::string* whyNot);

// Upper bound of the MTL and OBJ texts together: the shaders and the chosen models.
uint64_t objExportBound(const SrcDrawable& drawable);

// Both texts of the export of drawable: the models are chosen and checked first, the OBJ text is built, then
// the MTL text. False (and *whyNot) when the drawable cannot be exported.
bool buildObjExport(const SrcDrawable& drawable, const Settings& settings, std::string* mtl, std::string* obj,
                    std::string* whyNot);

// A float as the GNU C library's printf %g writes it: six significant digits, fixed or exponent notation, "-0",
// "inf", "-inf", "nan" and "-nan".
std::string formatObjFloat(float value);
