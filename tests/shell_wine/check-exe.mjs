// Reads the installer's resources and imports back from the built file with
// Debian's tools (icoutils' wrestool and icotool, libxml2's xmllint, mingw
// objdump) and checks the version block, the icon group, the manifest, that
// only Windows system DLLs are imported, the exploit mitigations, and the
// size of the code. The second argument is the linker's map of the same link.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, statSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

const exe = process.argv[2];
const map = process.argv[3];
const run = (tool, args, encoding = null) => execFileSync(tool, args, { encoding, maxBuffer: 64 << 20 });

// Version block: each StringFileInfo value follows its UTF-16 key, 32-bit aligned.
const version = run("wrestool", ["-x", "--raw", "-t", "16", exe]);
function value_after(key) {
  const at = version.indexOf(Buffer.from(key + "\0", "utf16le"));
  assert.ok(at >= 0, `version block has no ${key}`);
  let p = (at + (key.length + 1) * 2 + 3) & ~3;
  return { at, p };
}
function string_value(key) {
  let { p } = value_after(key);
  let end = p;
  while (version.readUInt16LE(end) !== 0) end += 2;
  return version.subarray(p, end).toString("utf16le");
}
const strings = { CompanyName: "tarvel", FileDescription: "quenlet", FileVersion: "0.1.0", ProductName: "quenlet", ProductVersion: "0.1.0" };
for (const [key, expected] of Object.entries(strings)) assert.equal(string_value(key), expected, key);
assert.ok(version.indexOf(Buffer.from("000004b0", "utf16le")) >= 0, "string table is not 0000/04b0");
{
  const { at, p } = value_after("Translation");
  assert.equal(version.readUInt16LE(at - 4), 4, "exactly one translation entry");
  assert.deepEqual([version.readUInt16LE(p), version.readUInt16LE(p + 2)], [0x0000, 1200]);
}

// Icon group 32512 with its six sizes.
const dir = mkdtempSync(join(tmpdir(), "quenlet-exe-"));
try {
  const ico = join(dir, "group.ico");
  run("wrestool", ["-x", "-t", "14", "-n", "32512", "-o", ico, exe]);
  const sizes = [...run("icotool", ["-l", ico], "utf8").matchAll(/--width=(\d+) --height=(\d+) --bit-depth=32/g)]
    .map((m) => { assert.equal(m[1], m[2]); return Number(m[1]); });
  assert.deepEqual(sizes.sort((a, b) => a - b), [16, 24, 32, 48, 64, 256]);
} finally {
  rmSync(dir, { recursive: true, force: true });
}

// Manifest: the common controls 6 dependency, no execution level, no DPI setting.
const manifest = run("wrestool", ["-x", "--raw", "-t", "24", exe], "utf8");
assert.match(manifest, /name="Microsoft\.Windows\.Common-Controls"\s+version="6\.0\.0\.0"/);
assert.doesNotMatch(manifest, /requestedExecutionLevel|trustInfo|dpiAware/i);
assert.equal((manifest.match(/<dependency>/g) || []).length, 1);
// Read by an XML parser too: Windows refuses to start a program whose
// manifest is not well-formed, and reads elements, not text.
const xpath = (expression) =>
  execFileSync("xmllint", ["--nonet", "--xpath", expression, "-"], { input: manifest, encoding: "utf8" }).trim();
const element = (name) => `*[local-name()='${name}']`;
assert.equal(xpath("namespace-uri(/*)"), "urn:schemas-microsoft-com:asm.v1");
assert.equal(xpath(`local-name(/*)`), "assembly");
assert.equal(xpath(`count(/*/*)`), "1", "the assembly holds only its dependency");
const identity = `/*/${element("dependency")}/${element("dependentAssembly")}/${element("assemblyIdentity")}`;
assert.equal(xpath(`count(${identity})`), "1");
for (const [attribute, value] of [["type", "win32"], ["name", "Microsoft.Windows.Common-Controls"], ["version", "6.0.0.0"],
  ["processorArchitecture", "*"], ["publicKeyToken", "6595b64144ccf1df"], ["language", "*"]])
  assert.equal(xpath(`string(${identity}/@${attribute})`), value, attribute);

// Imports: the system's known DLLs only. Any other DLL would be looked for
// beside the installer first, before its code can restrict the search (a DLL
// planted in the download folder); such DLLs are loaded at run time instead.
const dump = run("x86_64-w64-mingw32-objdump", ["-p", "-h", exe], "utf8");
const system = new Set(["kernel32.dll", "user32.dll", "gdi32.dll", "advapi32.dll", "shell32.dll", "ole32.dll", "oleaut32.dll",
  "shlwapi.dll", "msvcrt.dll", "shcore.dll", "combase.dll", "comdlg32.dll", "imm32.dll", "rpcrt4.dll", "sechost.dll"]);
const imports = [...dump.matchAll(/DLL Name: (\S+)/g)].map((m) => m[1].toLowerCase());
assert.ok(imports.length > 0);
for (const dll of imports) assert.ok(system.has(dll) || dll.startsWith("api-ms-win-"), `imports ${dll}`);

// The main thread's stack: the usual 1 MiB reserve.
const stack = dump.match(/SizeOfStackReserve\s+([0-9a-f]+)/i);
assert.ok(stack, "no SizeOfStackReserve in the header dump");
assert.equal(parseInt(stack[1], 16), 1024 * 1024, "main thread stack reserve");

// Exploit mitigations: a relocatable image at a high-entropy random base,
// data never executable, and stack canaries checked on return.
const characteristics = dump.match(/DllCharacteristics\s+([0-9a-f]+)/i);
assert.ok(characteristics, "no DllCharacteristics in the header dump");
for (const [flag, bit] of [["DYNAMIC_BASE", 0x40], ["HIGH_ENTROPY_VA", 0x20], ["NX_COMPAT", 0x100]])
  assert.ok(parseInt(characteristics[1], 16) & bit, `${flag} is not set`);
assert.match(dump, /^\s*\d+\s+\.reloc\s/m, "no .reloc section: the image cannot move");
const linked = readFileSync(map, "utf8");
for (const symbol of ["__stack_chk_fail", "__stack_chk_guard"])
  assert.ok(new RegExp(`^\\s+0x[0-9a-f]+\\s+${symbol}$`, "m").test(linked), `${symbol} is not linked in`);
assert.ok(readFileSync(exe).includes("*** stack smashing detected ***"), "no stack check in the executable");

// Code: the .text section stays well under 2 MiB.
const text = dump.match(/\.text\s+([0-9a-f]+)/);
const code = parseInt(text[1], 16);
assert.ok(code < 1.5 * 1024 * 1024, `.text is ${code} bytes`);
console.log(`${exe}: ${statSync(exe).size} bytes, .text ${code} bytes, imports ${imports.join(" ")}`);
