#pragma once
// Drawable to Wavefront OBJ and MTL text: mat.mtl (one material per shader) and <base name>.obj (vertices, texture
// coordinates and faces of up to two models) in the working directory.
#include "resource/source_view.h"

#include <string>
#include <vector>

// The models the OBJ holds: LOD lists 0, 1, 2 in order, the first three slots of each, at most two non-null models.
std::vector<const SrcModel*> chooseObjModels(const SrcDrawable& drawable);

// The text of mat.mtl: per shader "newmtl <nameHash>-<fileNameHash>", "\tmap_Ka <diffuse>" and, with
// bExportNormalMap, "\tmap_bump <normal map>".
std::string buildMtlText(const SrcDrawable& drawable);

// The text of the .obj for the chosen models; false (and *whyNot) when a vertex read of the export (positions at
// offset 0, texture coordinates 0 at their standard-layout offset) would leave the vertex data's block.
bool buildObjText(const SrcDrawable& drawable, const std::vector<const SrcModel*>& models, std::string* text,
                  std::string* whyNot);

// Writes the export's opening progress line "drawable_to_obj" (shown for every drawable, also a refused one).
void writeObjExportLine();

// Writes "drawable_to_obj", then mat.mtl and <baseName>.obj in the working directory. Everything is checked before
// the first file is created: false (and *whyNot) when the drawable cannot be exported, with no file written.
// True otherwise, also when a file cannot be created (its output is dropped).
bool exportDrawableToObj(const SrcDrawable& drawable, const char* baseName, std::string* whyNot);

// A float as the GNU C library's printf %g writes it: six significant digits, fixed or exponent notation, "-0",
// "inf", "-inf", "nan" and "-nan".
std::string formatObjFloat(float value);
