#pragma once
// Drawable to Wavefront OBJ and MTL text: the material text (one material per shader) and the OBJ text (vertices,
// texture coordinates and faces of up to two models).
#include "resource/source_view.h"
#include "settings/settings.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The models the OBJ holds: LOD lists 0, 1, 2 in order, the first three slots of each, at most two non-null models.
std::vector<const SrcModel*> chooseObjModels(const SrcDrawable& drawable);

// The text of mat.mtl: per shader "newmtl <nameHash>-<fileNameHash>", "\tmap_Ka <diffuse>" and, with
// bExportNormalMap, "\tmap_bump <normal map>".
std::string buildMtlText(const SrcDrawable& drawable, const Settings& settings);

// The OBJ export of one drawable as planObjExport validated it (pointing into the drawable's views).
struct ObjPlan {
    const SrcDrawable* drawable = nullptr;
    std::vector<const SrcModel*> models; // chosen by chooseObjModels
    uint64_t mtlBound = 0;               // upper bound of the MTL text
    uint64_t objBound = 0;               // upper bound of the OBJ text
};

// Chooses the models and checks the export's own vertex reads (positions at offset 0, texture coordinates 0 at
// their standard-layout offset, whatever layout the declaration names); false (and *whyNot) when one would leave
// the vertex data's block. The bounds count every line at its longest and every name at its length.
bool planObjExport(const SrcDrawable& drawable, const Settings& settings, ObjPlan* plan, std::string* whyNot);

class PartLender;

// The text of the .obj of a validated plan; a large text is written in pieces shared with helpers's threads when
// helpers is not null (the same text either way).
std::vector<uint8_t> buildObjText(const ObjPlan& plan, PartLender* helpers = nullptr);

// Both texts of a validated export: the OBJ text, then the MTL text.
void buildObjExport(const ObjPlan& plan, const Settings& settings, PartLender* helpers, std::vector<uint8_t>* mtl,
                    std::vector<uint8_t>* obj);

// Room for the text of one OBJ number: a float in %g form or a 64-bit index.
constexpr size_t kObjNumberChars = 20;

// Longest text putObjFloat writes: a sign, six digits, a point and an exponent ("-1.23457e+38", "-0.000123457").
constexpr size_t kObjFloatChars = 12;

// A float as the GNU C library's printf %g writes it: six significant digits, fixed or exponent notation, "-0",
// "inf", "-inf", "nan" and "-nan".
std::string formatObjFloat(float value);

// Writes formatObjFloat's text of value at out (room for kObjNumberChars characters); returns its end.
char* putObjFloat(char* out, float value);
