// The check's own test: damaged copies of written files fail it, the undamaged files pass.
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { basename, join } from 'node:path';
import { after, test } from 'node:test';
import { checkFiles, outputsBelow } from './readback.mjs';

const tool = process.env.READBACK_SUMMARY;
const outputs = process.env.READBACK_OUTPUTS;
assert.ok(tool && outputs, 'READBACK_SUMMARY and READBACK_OUTPUTS must name the summary tool and a converted tree');
const written = outputsBelow([outputs]);
const model = written.find((f) => f.endsWith('sample_car.dff'));
const dictionary = written.find((f) => f.endsWith('buildings.txd'));
const empty = written.find((f) => f.endsWith('unusual/BBD57BED.dff')); // the drawable without models
const scratch = mkdtempSync(join(tmpdir(), 'readback-'));
after(() => rmSync(scratch, { recursive: true, force: true }));

// Offset of the chunk reached by following the first chunk of each type in turn from the top level.
function chunkAt(bytes, types) {
  let begin = 0;
  let end = bytes.length;
  let at = -1;
  for (const type of types) {
    at = -1;
    for (let p = begin; p + 12 <= end; p += 12 + bytes.readUInt32LE(p + 4)) {
      if (bytes.readUInt32LE(p) === type) {
        at = p;
        break;
      }
    }
    assert.notEqual(at, -1, `no chunk 0x${type.toString(16)}`);
    begin = at + 12;
    end = begin + bytes.readUInt32LE(at + 4);
  }
  return at;
}

// A copy of file in the scratch folder, changed by damage.
function damagedCopy(file, damage) {
  const bytes = readFileSync(file);
  damage(bytes);
  const copy = join(scratch, basename(file));
  writeFileSync(copy, bytes);
  return copy;
}

test('the written model and texture dictionary pass', () => {
  assert.ok(model && dictionary, `sample outputs missing below ${outputs}`);
  assert.deepEqual(checkFiles(tool, [model, dictionary]), []);
});

test('a geometry struct whose size is one word too large fails', () => {
  const copy = damagedCopy(model, (b) => {
    const size = chunkAt(b, [0x10, 0x1a, 0xf, 0x1]) + 4;
    b.writeUInt32LE(b.readUInt32LE(size) + 4, size);
  });
  const problems = checkFiles(tool, [copy]);
  assert.equal(problems.length, 1);
  // Both the project's reader and rw-parser stumble over it.
  assert.match(problems[0], /sample_car\.dff: summary: .+; reader: (?!no error)/);
});

test('a texture count one short of the stored textures fails', () => {
  const copy = damagedCopy(dictionary, (b) => {
    const count = chunkAt(b, [0x16, 0x1]) + 12;
    b.writeUInt16LE(b.readUInt16LE(count) - 1, count);
  });
  assert.deepEqual(checkFiles(tool, [copy]), [`${copy}: textures: 3 entries written, 2 read`]);
});

test('triangles declared by a geometry without vertices pass: the format stores none and rw-parser misreads them', () => {
  assert.ok(empty, `unusual outputs missing below ${outputs}`);
  const copy = damagedCopy(empty, (b) => b.writeUInt32LE(2, chunkAt(b, [0x10, 0x1a, 0xf, 0x1]) + 12 + 4));
  assert.deepEqual(checkFiles(tool, [copy]), []);
});
