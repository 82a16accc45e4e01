// Writes static/favicon.png: the header's ring-and-tick drawn in grey on a
// transparent 128 x 128 canvas, as an 8-bit grey-and-alpha PNG.
// Run by hand (`node scripts/make-favicon.js`); the output is committed.
import { writeFileSync } from 'node:fs';
import { deflateSync, crc32 } from 'node:zlib';

const size = 128;
const scale = size / 24;

/** Distance from point p to segment a-b, all in 24 x 24 drawing units. */
function segment_distance(px, py, ax, ay, bx, by) {
  const dx = bx - ax;
  const dy = by - ay;
  const t = Math.max(0, Math.min(1, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)));
  return Math.hypot(px - ax - t * dx, py - ay - t * dy);
}

function coverage(x, y) {
  // Four by four samples per pixel for smooth edges.
  let hits = 0;
  for (let sy = 0; sy < 4; sy++) {
    for (let sx = 0; sx < 4; sx++) {
      const px = (x + (sx + 0.5) / 4) / scale;
      const py = (y + (sy + 0.5) / 4) / scale;
      const ring = Math.abs(Math.hypot(px - 12, py - 12) - 10);
      const tick = Math.min(segment_distance(px, py, 8, 12, 11, 15), segment_distance(px, py, 11, 15, 16, 9));
      if (Math.min(ring, tick) <= 1) hits++;
    }
  }
  return hits / 16;
}

const grey = 0x6b;
const rows = [];
for (let y = 0; y < size; y++) {
  const row = Buffer.alloc(1 + size * 2); // filter byte 0, then grey, alpha
  for (let x = 0; x < size; x++) {
    row[1 + x * 2] = grey;
    row[2 + x * 2] = Math.round(coverage(x, y) * 255);
  }
  rows.push(row);
}

function chunk(type, data) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(data.length, 0);
  head.write(type, 4, 'latin1');
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])) >>> 0, 0);
  return Buffer.concat([head, data, crc]);
}

const header = Buffer.alloc(13);
header.writeUInt32BE(size, 0);
header.writeUInt32BE(size, 4);
header[8] = 8; // bit depth
header[9] = 4; // grey and alpha
const png = Buffer.concat([
  Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
  chunk('IHDR', header),
  chunk('IDAT', deflateSync(Buffer.concat(rows), { level: 9 })),
  chunk('IEND', Buffer.alloc(0)),
]);
writeFileSync(new URL('../static/favicon.png', import.meta.url), png);
console.log(`favicon.png: ${png.length} bytes`);
