// Test helper: compresses one file with node's zlib Brotli encoder for each
// "quality:window" pair given, writing <prefix>.q<quality>w<window>.br.
import { readFileSync, writeFileSync } from "node:fs";
import { brotliCompressSync, constants } from "node:zlib";

const [input, prefix, ...pairs] = process.argv.slice(2);
const data = readFileSync(input);
for (const pair of pairs) {
    const [quality, window] = pair.split(":").map(Number);
    const stream = brotliCompressSync(data, {
        params: {
            [constants.BROTLI_PARAM_QUALITY]: quality,
            [constants.BROTLI_PARAM_LGWIN]: window,
        },
    });
    writeFileSync(`${prefix}.q${quality}w${window}.br`, stream);
}
