// Checks the structure of an Outlook message (a compound file) before the
// reader walks it. The reader follows sector chains and the directory tree as
// the file states them; a stranger's file can make a chain point back into
// itself or two chains share sectors, and the reader then loops and grows
// without end. Every chain here is followed with a visited set and bounded by
// the file's own sector count, so a damaged file fails fast with a reason.

const FREESECT = 0xffffffff;
const ENDOFCHAIN = 0xfffffffe;
const FATSECT = 0xfffffffd;
const DIFSECT = 0xfffffffc;
const NOSTREAM = 0xffffffff;
const MAX_REGULAR = 0xfffffffa;

export const DAMAGED_MSG = "This Outlook message is damaged";

function fail(why: string): never {
  throw new Error(`${DAMAGED_MSG} (${why}).`);
}

/** Throws a clear error unless the compound file's chains and tree are sound. */
export function checkCompoundFile(bytes: Uint8Array): void {
  if (bytes.length < 512) fail("too short");
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const u16 = (at: number) => view.getUint16(at, true);
  const u32 = (at: number) => view.getUint32(at, true);
  const shift = u16(0x1e);
  if (u16(0x1c) !== 0xfffe || (shift !== 9 && shift !== 12) || u16(0x20) !== 6) fail("bad header");
  const sectorSize = 1 << shift;
  const perSector = sectorSize / 4;
  const sectorCount = Math.floor((bytes.length - sectorSize) / sectorSize) + ((bytes.length - sectorSize) % sectorSize ? 1 : 0);
  if (sectorCount <= 0) fail("no sectors");
  const sectorAt = (id: number) => (id + 1) * sectorSize;
  const entryOf = (id: number, index: number) => {
    const at = sectorAt(id) + index * 4;
    return at + 4 <= bytes.length ? u32(at) : FREESECT;
  };

  // The FAT's own sectors: 109 in the header, the rest along the DIFAT chain.
  const fatSectors: number[] = [];
  const difatCount = u32(0x48);
  for (let i = 0; i < 109; i++) {
    const id = u32(0x4c + i * 4);
    if (id === FREESECT) continue;
    if (id >= sectorCount) fail("FAT sector outside the file");
    fatSectors.push(id);
  }
  const seenDifat = new Set<number>();
  for (let id = u32(0x44); id !== ENDOFCHAIN && id !== FREESECT; ) {
    if (id >= sectorCount || seenDifat.has(id) || seenDifat.size >= difatCount) fail("DIFAT chain loops or leaves the file");
    seenDifat.add(id);
    for (let i = 0; i < perSector - 1; i++) {
      const fat = entryOf(id, i);
      if (fat === FREESECT) continue;
      if (fat >= sectorCount) fail("FAT sector outside the file");
      fatSectors.push(fat);
    }
    id = entryOf(id, perSector - 1);
  }
  if (new Set(fatSectors).size !== fatSectors.length) fail("a FAT sector listed twice");
  if (fatSectors.length > sectorCount) fail("more FAT than file");
  const fat = (id: number) => {
    const n = Math.floor(id / perSector);
    return n < fatSectors.length ? entryOf(fatSectors[n], id % perSector) : FREESECT;
  };

  // Every chain of the file's sectors at most once, none shared.
  const used = new Set<number>();
  const chain = (start: number, what: string, next: (id: number) => number, count: number, taken: Set<number>) => {
    const out: number[] = [];
    for (let id = start; id !== ENDOFCHAIN; id = next(id)) {
      if (id > MAX_REGULAR || id >= count) fail(`${what} chain leaves the file`);
      if (taken.has(id)) fail(`${what} chain loops or crosses another`);
      taken.add(id);
      out.push(id);
    }
    return out;
  };
  for (const id of fatSectors) used.add(id);
  for (const id of seenDifat) used.add(id);

  const dirSectors = chain(u32(0x30), "directory", fat, sectorCount, used);
  if (dirSectors.length === 0) fail("no directory");
  const entries = dirSectors.length * (sectorSize / 128);
  const entryAt = (i: number) => sectorAt(dirSectors[Math.floor(i / (sectorSize / 128))]) + (i % (sectorSize / 128)) * 128;

  const miniFat = chain(u32(0x3c) === FREESECT ? ENDOFCHAIN : u32(0x3c), "mini FAT", fat, sectorCount, used);
  const miniNext = (id: number) => {
    const n = Math.floor(id / perSector);
    return n < miniFat.length ? entryOf(miniFat[n], id % perSector) : FREESECT;
  };
  const cutoff = u32(0x38);

  const root = entryAt(0);
  if (bytes[root + 66] !== 5) fail("no root entry");
  const rootSize = shift === 9 ? u32(root + 120) : Number(view.getBigUint64(root + 120, true));
  const miniStream = rootSize > 0 ? chain(u32(root + 116), "mini stream", fat, sectorCount, used) : [];
  if (miniStream.length * sectorSize < rootSize) fail("mini stream shorter than it says");
  const miniCount = Math.floor(rootSize / 64);
  const usedMini = new Set<number>();

  // The directory is a tree: each entry reached once from the root.
  const reached = new Set<number>([0]);
  const todo = [u32(root + 76)];
  let total = 0;
  while (todo.length > 0) {
    const i = todo.pop()!;
    if (i === NOSTREAM) continue;
    if (i >= entries || reached.has(i)) fail("directory tree loops or leaves the directory");
    reached.add(i);
    const at = entryAt(i);
    const type = bytes[at + 66];
    if (type !== 1 && type !== 2) fail("unknown directory entry");
    todo.push(u32(at + 68), u32(at + 72), u32(at + 76));
    if (type !== 2) continue;
    const size = shift === 9 ? u32(at + 120) : Number(view.getBigUint64(at + 120, true));
    total += size;
    if (total > bytes.length) fail("streams larger than the file");
    if (size === 0) continue;
    if (size < cutoff) {
      const got = chain(u32(at + 116), "mini", miniNext, miniCount, usedMini);
      if (got.length * 64 < size) fail("stream shorter than it says");
    } else {
      const got = chain(u32(at + 116), "stream", fat, sectorCount, used);
      if (got.length * sectorSize < size) fail("stream shorter than it says");
    }
  }
  void FATSECT;
  void DIFSECT;
}
