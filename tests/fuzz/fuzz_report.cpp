// The report's reader on raw bytes: each of the three readers, then the work the report does with what they
// accept (the thumbnail decode, a small picture of the mesh under a small pixel budget).
#include "report/raster.h"
#include "report/rw_read.h"
#include "report/texture_decode.h"

// Hands the same bytes to all three readers in turn, with no byte choosing a format, so a
// rejection by one still lets the next run. Rejected input is a normal result and also returns 0.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string reason;
    RenderResult picture;
    ReadDictionary dict;
    if (parseTextureDictionary(data, size, &dict, &reason))
        for (const ReadTexture& t : dict.textures) {
            DecodedImage image;
            // Decoding runs only on a texture that passed validation; a rejected one does not stop
            // the rest.
            if (validateTexture(t, &reason))
                decodeTextureLevel(t, thumbnailLevel(t), &image, &reason);
        }
    ReadClump clump;
    if (parseClump(data, size, &clump, &reason) && validateClump(clump, &reason)) {
        RasterMesh mesh;
        for (const ReadGeometry& g : clump.geometries) {
            // Each geometry numbers its vertices from 0, so its indices are shifted by the
            // vertices already merged: after 12 floats, base is 4.
            uint32_t base = uint32_t(mesh.positions.size() / 3);
            mesh.positions.insert(mesh.positions.end(), g.positions.begin(), g.positions.end());
            for (const ReadTriangle& t : g.triangles)
                mesh.indices.insert(mesh.indices.end(), {base + t.a, base + t.b, base + t.c});
        }
        // One material entry per triangle, all pointing at the single material below.
        mesh.material.assign(mesh.indices.size() / 3, 0);
        mesh.materials.resize(1);
        renderMesh(mesh, 32, 32 * 32 * 64, &picture);
    }
    ReadCollision collision;
    if (parseCollision(data, size, &collision, &reason) && validateCollision(collision, &reason)) {
        RasterMesh mesh;
        for (const ReadColModel& m : collision.models) {
            uint32_t base = uint32_t(mesh.positions.size() / 3);
            for (int16_t v : m.vertices)
                mesh.positions.push_back(float(v));
            for (const ReadColFace& f : m.faces) {
                mesh.indices.insert(mesh.indices.end(), {base + f.a, base + f.b, base + f.c});
                // Pushed once per face to stay in step with the three indices above.
                mesh.material.push_back(f.material);
            }
        }
        // Gives every material number from 0 to 255 an entry.
        mesh.materials.resize(256);
        renderMesh(mesh, 32, 32 * 32 * 64, &picture);
    }
    return 0;
}
