import { readFileSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { checkCompoundFile, DAMAGED_MSG } from "./cfbCheck";
import { readEmail } from "./readEmail";

const fixture = (name: string) => new Uint8Array(readFileSync(join(__dirname, "fixtures", name)));

const END = 0xfffffffe;
const FREE = 0xffffffff;
const FATSECT = 0xfffffffd;

/**
 * A compound file of 1,536 bytes: header, one FAT sector (0), one directory
 * sector (1). `dirNext` is where the directory chain goes after sector 1,
 * `rootChild` the root's child entry, `child` the first entry's own links.
 */
function compound(o: { dirNext?: number; rootChild?: number; siblings?: [number, number, number]; fatCount?: number } = {}): Uint8Array {
  const b = new Uint8Array(1536);
  const v = new DataView(b.buffer);
  b.set([0xd0, 0xcf, 0x11, 0xe0, 0xa1, 0xb1, 0x1a, 0xe1]);
  v.setUint16(0x18, 0x3e, true);
  v.setUint16(0x1a, 3, true);
  v.setUint16(0x1c, 0xfffe, true);
  v.setUint16(0x1e, 9, true);
  v.setUint16(0x20, 6, true);
  v.setUint32(0x2c, o.fatCount ?? 1, true);
  v.setUint32(0x30, 1, true); // directory starts at sector 1
  v.setUint32(0x38, 4096, true);
  v.setUint32(0x3c, END, true);
  v.setUint32(0x44, END, true);
  for (let i = 0; i < 109; i++) v.setUint32(0x4c + i * 4, i === 0 ? 0 : FREE, true);
  // FAT (sector 0 at byte 512): itself, then the directory's chain.
  const fat = 512;
  for (let i = 0; i < 128; i++) v.setUint32(fat + i * 4, FREE, true);
  v.setUint32(fat, FATSECT, true);
  v.setUint32(fat + 4, o.dirNext ?? END, true);
  // Directory (sector 1 at byte 1024): the root and one empty storage.
  const dir = 1024;
  const entry = (i: number, type: number, left: number, right: number, child: number) => {
    const at = dir + i * 128;
    v.setUint16(at + 64, 2, true);
    b[at + 66] = type;
    v.setUint32(at + 68, left, true);
    v.setUint32(at + 72, right, true);
    v.setUint32(at + 76, child, true);
    v.setUint32(at + 116, END, true);
  };
  entry(0, 5, FREE, FREE, o.rootChild ?? 1);
  const [l, r, c] = o.siblings ?? [FREE, FREE, FREE];
  entry(1, 1, l, r, c);
  return b;
}

describe("an Outlook message whose structure loops", () => {
  it("a sound small file passes", () => {
    expect(() => checkCompoundFile(compound())).not.toThrow();
    expect(() => checkCompoundFile(fixture("test.msg"))).not.toThrow();
  });

  it.each([
    ["the directory chain points back to itself", { dirNext: 1 }, "directory chain loops"],
    ["the directory chain leaves the file", { dirNext: 77 }, "directory chain leaves the file"],
    ["an entry is its own child", { siblings: [FREE, FREE, 1] as [number, number, number] }, "directory tree loops"],
    ["an entry points back at the root", { siblings: [0, FREE, FREE] as [number, number, number] }, "directory tree loops"],
    ["the root's child is past the directory", { rootChild: 900 }, "leaves the directory"],
  ])("%s", (_name, opts, why) => {
    expect(() => checkCompoundFile(compound(opts))).toThrow(DAMAGED_MSG);
    expect(() => checkCompoundFile(compound(opts))).toThrow(why);
  });

  // 1,536 bytes whose directory chain points back to itself: before, the
  // reader walked it for ever on the page's thread.
  it("reading it fails fast with a clear error", async () => {
    const bytes = compound({ dirNext: 1 });
    expect(bytes.length).toBe(1536);
    await expect(readEmail(bytes, "/mail/loop.msg")).rejects.toThrow(`${DAMAGED_MSG} (directory chain loops or crosses another).`);
  });

  it("the sample message still reads", async () => {
    expect((await readEmail(fixture("test.msg"), "/mail/test.msg")).format).toBe("msg");
  });
});
