// @vitest-environment jsdom
// The Word file read back: its document XML and its media parts.
import JSZip from "jszip";
import { afterEach, describe, expect, it, vi } from "vitest";
import { setTransportForTests } from "../host";
import { buildDocx, pictureTypeOf } from "./docx";

const PNG = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 13];
const JPEG = [0xff, 0xd8, 0xff, 0xe0, 0, 16, 0x4a, 0x46, 0x49, 0x46];
const GIF = [0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 1, 0];
const BMP = [0x42, 0x4d, 0x3a, 0, 0, 0];
const b64 = (bytes: number[]) => btoa(String.fromCharCode(...bytes));

type Reply = { status: number; type: string | null; bytes: number[] } | "fail";

/** A window transport whose HTTP plugin answers from `web`, and whose local files are served from `files`. */
function fakeHost(web: Record<string, Reply>) {
  const asked: string[] = [];
  let nextRid = 1;
  const pending = new Map<number, string>();
  setTransportForTests({
    kind: "window",
    fileUrl: (p: string) => ({ url: `local-test://${p}`, init: {} }),
    subscribe: async () => () => undefined,
    invoke: async (cmd: string, args: Record<string, unknown>) => {
      if (cmd === "plugin:http|fetch") {
        const url = (args.clientConfig as { url: string }).url;
        asked.push(url);
        if (web[url] === "fail" || !web[url]) throw new Error("refused");
        pending.set(nextRid, url);
        return nextRid++;
      }
      const reply = web[pending.get(args.rid as number) ?? ""] as Exclude<Reply, "fail">;
      if (cmd === "plugin:http|fetch_send") {
        const headers: [string, string][] = reply.type ? [["content-type", reply.type]] : [];
        return { status: reply.status, statusText: "", url: "", headers, rid: args.rid };
      }
      if (cmd === "plugin:http|fetch_read_body") return { data: b64(reply.bytes), done: true };
      return null;
    },
  } as never);
  return asked;
}

async function readBack(base64: string) {
  const zip = await JSZip.loadAsync(base64, { base64: true });
  const xml = await zip.file("word/document.xml")!.async("string");
  const media = Object.keys(zip.files).filter((n) => n.startsWith("word/media/")).sort();
  return { xml, media };
}

afterEach(() => vi.unstubAllGlobals());

describe("picture types come from the bytes", () => {
  it.each([
    ["PNG", PNG, "", "png"],
    ["JPEG with no MIME type", JPEG, "", "jpg"],
    ["JPEG announced as PNG", JPEG, "image/png", "jpg"],
    ["GIF", GIF, "", "gif"],
    ["BMP", BMP, "application/octet-stream", "bmp"],
    ["unknown bytes fall back to the MIME type", [1, 2, 3], "image/jpeg", "jpg"],
    ["unknown bytes and no type", [1, 2, 3], "", "png"],
  ])("%s", (_name, bytes, mime, want) => {
    expect(pictureTypeOf(new Uint8Array(bytes), mime)).toBe(want);
  });
});

describe("Word runs", () => {
  it("marks every text run as complex script, and right to left only where the text is", { timeout: 30000 }, async () => {
    fakeHost({});
    const md = "# หัวข้อ Heading\n\nสวัสดี Hello `code` **bold**\n\nשלום world\n\n- [x] done\n\n```\nline one\n```\n";
    const { xml } = await readBack((await buildDocx(md, null)).base64);
    const runs = [...xml.matchAll(/<w:r>(.*?)<\/w:r>/gs)].map((m) => m[1]);
    const textRuns = runs.filter((r) => /<w:t[ >]/.test(r) && !/<w:t[^>]*>☑ <\/w:t>/.test(r));
    expect(textRuns.length).toBeGreaterThanOrEqual(7);
    for (const r of textRuns) expect(r).toMatch(/<w:rPr>.*<w:cs\/><\/w:rPr>/s);
    const rtl = textRuns.filter((r) => r.includes("<w:rtl/>"));
    expect(rtl).toHaveLength(1);
    expect(rtl[0]).toContain("שלום world");
    // The check box is a plain run.
    expect(runs.find((r) => r.includes("☑ "))).not.toContain("<w:cs/>");
    // The code line keeps its own font for the complex script too, at its size.
    const code = textRuns.find((r) => r.includes("line one"))!;
    expect(code).toContain('w:cs="Tahoma"');
    expect(code).toMatch(/<w:szCs w:val="20"\/>.*<w:cs\/>/s);
  });
});

describe("Word pictures", () => {
  it("loads web pictures through the native side, takes types from the bytes and counts the missing", { timeout: 30000 }, async () => {
    const asked = fakeHost({
      "https://pics.test/photo": { status: 200, type: "image/png", bytes: JPEG },
      "https://pics.test/gone.png": { status: 404, type: "text/html", bytes: [60] },
      "https://pics.test/refused.png": "fail",
    });
    // The page's own fetch: blocked for the web (no CORS headers), and local files without a type.
    const pageFetch = vi.fn(async (url: string) => {
      if (url.startsWith("local-test://")) return new Response(new Uint8Array(GIF), { status: 200 });
      throw new TypeError("blocked");
    });
    vi.stubGlobal("fetch", pageFetch);
    const md = [
      "![a](https://pics.test/photo)",
      "![again](https://pics.test/photo)",
      "![b](https://pics.test/gone.png)",
      "![c](https://pics.test/refused.png)",
      "![d](assets/local.gif)",
      "![e](../../outside.png)",
    ].join("\n\n");
    const out = await buildDocx(md, "/notes/n.md");
    const { xml, media } = await readBack(out.base64);
    expect(media.map((m) => m.replace(/^.*\./, "")).sort()).toEqual(["gif", "jpg"]);
    expect(media.some((m) => m.endsWith(".png"))).toBe(false);
    expect((xml.match(/<w:drawing>/g) ?? []).length).toBe(3);
    expect(out.missing).toBe(3);
    // One request per distinct address; the page's fetch only as the fallback.
    expect(asked.filter((u) => u === "https://pics.test/photo")).toHaveLength(1);
    expect(pageFetch.mock.calls.map((c) => c[0])).not.toContain("https://pics.test/photo");
  });
});

describe("Word front matter", () => {
  it.each([
    ["---\ntitle: Entry\ntags: [kb, howto]\n---\n# Body heading\n\nText.\n"],
    ["---\r\nkey: value\r\n---\r\nText.\r\n"],
  ])("leaves the metadata of %j out of the document", { timeout: 30000 }, async (note) => {
    const { xml } = await readBack((await buildDocx(note, null)).base64);
    expect(xml).toContain("Text.");
    expect(xml).not.toMatch(/title: Entry|tags:|key: value/);
    expect(xml).not.toContain("Heading2");
  });
});

describe("Word pictures from hostile places", () => {
  it("asks the native side to stop at 20 MiB, never fetches a refused picture again, and embeds no bytes that are not a picture", { timeout: 30000 }, async () => {
    const configs: Record<string, unknown>[] = [];
    const fileUrls: [string, string | undefined][] = [];
    setTransportForTests({
      kind: "window",
      fileUrl: (p: string, root?: string) => {
        fileUrls.push([p, root]);
        return { url: `local-test://${p}`, init: {} };
      },
      subscribe: async () => () => undefined,
      invoke: async (cmd: string, args: Record<string, unknown>) => {
        if (cmd === "plugin:http|fetch") {
          configs.push(args.clientConfig as Record<string, unknown>);
          return configs.length;
        }
        // What the native side answers for 255 KB of gzip that unpacks to 250 MiB.
        if (cmd === "plugin:http|fetch_send") throw new Error("the response to https://bomb.test/p.png is larger than 20971520 bytes");
        return null;
      },
    } as never);
    const pageFetch = vi.fn(async (url: string) => {
      if (url.includes("env.png")) return new Response(new TextEncoder().encode("HOME=/home/me\0TOKEN=secret\0"), { status: 200 });
      return new Response(new Uint8Array(GIF), { status: 200 });
    });
    vi.stubGlobal("fetch", pageFetch);
    const md = ["![a](https://bomb.test/p.png)", "![b](https://bomb.test/p.png)", "![e](env.png)", "![g](pic.gif)"].join("\n\n");
    const out = await buildDocx(md, "/home/me/notes/day/n.md");
    expect(configs).toHaveLength(1);
    expect(configs[0]).toMatchObject({ url: "https://bomb.test/p.png", maxBodyBytes: 20 * 1024 * 1024 });
    expect(pageFetch.mock.calls.map((c) => c[0])).not.toContain("https://bomb.test/p.png");
    expect(fileUrls).toEqual(
      expect.arrayContaining([
        ["/home/me/notes/day/env.png", "/home/me/notes"],
        ["/home/me/notes/day/pic.gif", "/home/me/notes"],
      ]),
    );
    const { media } = await readBack(out.base64);
    expect(media.map((m) => m.replace(/^.*\./, ""))).toEqual(["gif"]);
    expect(out.missing).toBe(2);
  });
});
