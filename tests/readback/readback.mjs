// Reads the converter's outputs back with independent readers (rw-parser for .dff and .txd, three's OBJLoader
// and MTLLoader for .obj and mat.mtl) and compares what they report with the summary that readback_summary
// prints from the project's own chunk reader.
//
//   node readback.mjs <readback_summary> <folder>...
//
// Prints one line per failing file and a closing count; exits with 1 when a file fails.
import { spawnSync } from 'node:child_process';
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { isDeepStrictEqual } from 'node:util';
import { pathToFileURL } from 'node:url';
import { DffParser, TxdParser } from 'rw-parser';
import { OBJLoader } from 'three/addons/loaders/OBJLoader.js';
import { MTLLoader } from 'three/addons/loaders/MTLLoader.js';

// rw-parser logs every chunk type it skips.
console.debug = () => {};

// rw-parser expects a bone hierarchy's flags and key-frame size whenever the node id is 0, while the format
// stores them whenever the node count is not 0. When the two disagree it leaves 8 bytes unread (or skips 8
// bytes too many) and loses its place for the rest of the clump. Put its position back where the chunk ends
// so that everything after it is read by rw-parser itself; the node list it returned is then shifted and is
// left out of the comparison (leaveOutKnownLimits).
class DffReader extends DffParser {
  readAnimNode() {
    const node = super.readAnimNode();
    this.skip((node.bonesCount > 0 ? 8 : 0) - (node.boneId === 0 ? 8 : 0));
    return node;
  }
}

const misreadsNodes = (hierarchy) => hierarchy.id !== 0 && hierarchy.nodes.length > 0;

function readDff(bytes) {
  return {
    clumps: new DffReader(bytes).parse().clumps.map((c) => ({
      frames: (c.frameList?.frames ?? []).map((f) => f.parentFrame),
      frameNames: c.dummies,
      boneHierarchies: c.animNodes.map((a) => ({
        id: a.boneId,
        nodes: a.bones.map((b) => [b.boneId, b.boneIndex, b.flags]),
      })),
      atomics: (c.atomics ?? []).map((a) => [a.frameIndex, a.geometryIndex]),
      geometries: (c.geometryList?.geometries ?? []).map((g) => ({
        positions: g.vertexInformation.length,
        normals: g.normalInformation.length,
        colours: g.vertexColorInformation.length,
        uvSets: g.textureMappingInformation.map((set) => set.length),
        triangles: g.triangleInformation.map((t) => [t.vector.x, t.vector.y, t.vector.z, t.materialId]),
        triangleCount: g.triangleInformation.length,
        materials: g.materialList.materialData.map((m) => (m.isTextured ? m.texture.textureName : null)),
        meshes: (g.binMesh?.meshes ?? []).map((m) => [m.materialIndex, m.indexCount]),
        skin: g.skin ? [g.skin.boneCount, g.skin.usedBoneCount, g.skin.maxWeightsPerVertex] : null,
      })),
    })),
  };
}

// rw-parser gives the Direct3D format as the text of its four bytes; turn it back into the number.
const formatNumber = (text) => Buffer.from(text.padEnd(4, '\0'), 'latin1').readUInt32LE(0);

function readTxd(bytes) {
  return {
    textures: new TxdParser(bytes).parse().textureDictionary.textureNatives.map((t) => ({
      name: t.textureName,
      mask: t.maskName,
      rasterFormat: t.rasterFormat,
      d3dFormat: formatNumber(t.d3dFormat),
      width: t.width,
      height: t.height,
      levels: t.mipmapCount,
    })),
  };
}

function readObj(text) {
  let faces = 0;
  const materials = [];
  for (const mesh of new OBJLoader().parse(text).children) {
    faces += mesh.geometry.getAttribute('position').count / 3;
    const list = [mesh.material].flat();
    const groups = mesh.geometry.groups.length ? mesh.geometry.groups : [{ materialIndex: 0 }];
    for (const group of groups) materials.push(list[group.materialIndex].name);
  }
  return { faces, materials };
}

function readMtl(text) {
  const materials = Object.values(new MTLLoader().parse(text, '').materialsInfo).map((m) => {
    const entry = { name: m.name };
    if (m.map_ka !== undefined) entry.map_Ka = m.map_ka;
    if (m.map_bump !== undefined) entry.map_bump = m.map_bump;
    return entry;
  });
  return { materials };
}

const readers = { dff: readDff, txd: readTxd, obj: (b) => readObj(b.toString('utf8')), mtl: (b) => readMtl(b.toString('utf8')) };

// What the readers can be expected to report, from the summary.
function expected(summary) {
  const { file, kind, ...view } = summary;
  if (kind === 'mtl') {
    // MTLLoader keys materials by name: a repeated name keeps its first place and its last block.
    const byName = new Map();
    for (const m of view.materials) byName.set(m.name, m);
    view.materials = [...byName.values()];
  }
  return view;
}

// Leaves out, on both sides, exactly the fields that rw-parser is known to misread:
// - the triangles of a geometry without vertices: the format stores none there, but rw-parser reads a triangle
//   list of the stored count from the bytes that follow (the count itself is still compared);
// - the node list of a bone hierarchy whose node id is not 0 (see DffReader; the node count is still compared).
function leaveOutKnownLimits(want, got) {
  want.clumps.forEach((clump, c) => {
    clump.geometries.forEach((g, i) => {
      const read = got.clumps[c]?.geometries[i];
      if (g.vertexCount === 0 && read) {
        delete g.triangles;
        delete read.triangles;
      }
      delete g.vertexCount;
    });
    clump.boneHierarchies.forEach((h, i) => {
      const read = got.clumps[c]?.boneHierarchies[i];
      if (misreadsNodes(h) && read) {
        h.nodes = h.nodes.length;
        read.nodes = read.nodes.length;
      }
    });
  });
}

// Path and values of the first difference between two JSON-like values, or null.
function firstDifference(want, got, path = '') {
  if (isDeepStrictEqual(want, got)) return null;
  if (Array.isArray(want) && Array.isArray(got)) {
    if (want.length !== got.length) return `${path}: ${want.length} entries written, ${got.length} read`;
    for (let i = 0; i < want.length; i++) {
      const d = firstDifference(want[i], got[i], `${path}[${i}]`);
      if (d) return d;
    }
  }
  if (want && got && typeof want === 'object' && typeof got === 'object' && !Array.isArray(want)) {
    for (const key of new Set([...Object.keys(want), ...Object.keys(got)])) {
      const d = firstDifference(want[key], got[key], path ? `${path}.${key}` : key);
      if (d) return d;
    }
  }
  return `${path}: ${JSON.stringify(want)} written, ${JSON.stringify(got)} read`;
}

// Summaries of the files from the summary tool, keyed by path.
function summarise(tool, files) {
  const out = new Map();
  for (let i = 0; i < files.length; i += 200) {
    const run = spawnSync(tool, files.slice(i, i + 200), { encoding: 'utf8', maxBuffer: 1 << 30 });
    if (run.error) throw run.error;
    for (const line of run.stdout.split('\n').filter(Boolean)) {
      const s = JSON.parse(line);
      out.set(s.file, s);
    }
  }
  return out;
}

// Checks the files; returns one problem text per failing file.
export function checkFiles(tool, files) {
  const summaries = summarise(tool, files);
  const problems = [];
  for (const file of files) {
    const summary = summaries.get(file);
    let problem = null;
    if (!summary) problem = 'no summary';
    else if (summary.error) {
      // Nothing to compare with; say whether the independent reader noticed the damage too.
      problem = `summary: ${summary.error}`;
      try {
        readers[kindOf(file)](readFileSync(file));
        problem += '; reader: no error';
      } catch (e) {
        problem += `; reader: ${e.message}`;
      }
    } else {
      try {
        const want = expected(summary);
        const got = readers[summary.kind](readFileSync(file));
        if (summary.kind === 'dff') leaveOutKnownLimits(want, got);
        problem = firstDifference(want, got);
      } catch (e) {
        problem = `reader: ${e.message}`;
      }
    }
    if (problem) problems.push(`${file}: ${problem}`);
  }
  return problems;
}

const kindOf = (file) => (file.endsWith('.mtl') ? 'mtl' : file.slice(file.lastIndexOf('.') + 1));

// Every .dff, .txd, .obj and mat.mtl below the folders, in a stable order.
export function outputsBelow(folders) {
  const found = [];
  const walk = (dir) => {
    for (const e of readdirSync(dir, { withFileTypes: true }).sort((a, b) => (a.name < b.name ? -1 : 1))) {
      const path = join(dir, e.name);
      if (e.isDirectory()) walk(path);
      else if (/\.(dff|txd|obj)$/.test(e.name) || e.name === 'mat.mtl') found.push(path);
    }
  };
  folders.forEach(walk);
  return found;
}

if (import.meta.url === pathToFileURL(process.argv[1]).href) {
  const [tool, ...folders] = process.argv.slice(2);
  if (!tool || folders.length === 0) {
    console.error('usage: node readback.mjs <readback_summary> <folder>...');
    process.exit(2);
  }
  const files = outputsBelow(folders);
  const problems = checkFiles(tool, files);
  for (const p of problems) console.log(`FAIL ${p}`);
  const counts = {};
  for (const f of files) counts[kindOf(f)] = (counts[kindOf(f)] ?? 0) + 1;
  const kinds = Object.entries(counts).map(([k, n]) => `${n} ${k}`).join(', ');
  console.log(`read back ${files.length} files (${kinds})`);
  console.log(`readback: ${files.length - problems.length} passed, ${problems.length} failed`);
  process.exit(problems.length || files.length === 0 ? 1 : 0);
}
