import { describe, expect, it } from "vitest";
import { readFrameMessage } from "./previewMessages";
import { stepZoom, validZoom, zoomPercent } from "./zoom";

describe("zoom steps", () => {
  it.each([
    [1, 1, 1.1],
    [1, -1, 0.9],
    [3, 1, 3],
    [0.5, -1, 0.5],
    [1.3, 1, 1.1],
    [2.5, 0, 1],
    [0.67, 1, 0.75],
  ] as const)("%s moved %s -> %s", (level, dir, out) => expect(stepZoom(level, dir)).toBe(out));

  it.each([[1.3, 1], [NaN, 1], [0.67, 0.67], [4, 1]])("stored %s reads %s", (v, out) => expect(validZoom(v)).toBe(out));
  it.each([[0.67, 67], [1.25, 125], [3, 300]])("%s shows %s%%", (v, p) => expect(zoomPercent(v)).toBe(p));
});

describe("what the frame may say", () => {
  const heading = (level: unknown, text: unknown) => ({ level, text });
  it.each([
    [{ type: "zudoze-zoom-ready" }, { type: "ready" }],
    [{ type: "zudoze-zoom-gesture", dir: -1 }, { type: "gesture", dir: -1 }],
    [{ type: "zudoze-zoom-gesture", dir: 2 }, null],
    [{ type: "zudoze-zoom-gesture", dir: "1" }, null],
    [{ type: "zudoze-outline-active", index: -1 }, { type: "active", index: -1 }],
    [{ type: "zudoze-outline-active", index: 4999 }, { type: "active", index: 4999 }],
    [{ type: "zudoze-outline-active", index: 5000 }, null],
    [{ type: "zudoze-outline-active", index: 1.5 }, null],
    [{ type: "zudoze-outline-user" }, { type: "user" }],
    [{ type: "zudoze-outline", headings: [heading(1, "A"), heading(6, "B")] }, { type: "headings", headings: [heading(1, "A"), heading(6, "B")] }],
    [{ type: "zudoze-outline", headings: [heading(1, "A"), heading(7, "B")] }, null],
    [{ type: "zudoze-outline", headings: [heading(1, 5)] }, null],
    [{ type: "zudoze-outline", headings: "h1" }, null],
    [{ cmd: "write_text_file", args: { path: "/x", content: "y" } }, null],
    [{ type: "zudoze-zoom", zoom: 2 }, null],
    [{ type: "zudoze-link", href: "https://a.test/", text: "a" }, { type: "link", href: "https://a.test/", text: "a" }],
    [{ type: "zudoze-link", href: "https://a.test/" }, null],
    [{ type: "zudoze-link", href: 5, text: "a" }, null],
    [{ type: "zudoze-link", href: "x".repeat(8193), text: "a" }, null],
    ["zudoze-zoom-ready", null],
    [null, null],
  ])("%j", (data, out) => expect(readFrameMessage(data)).toEqual(out));

  it("keeps the first 5000 headings and 500 characters of each", () => {
    const many = Array.from({ length: 6000 }, () => heading(2, "x".repeat(600)));
    const msg = readFrameMessage({ type: "zudoze-outline", headings: many });
    expect(msg?.type === "headings" && [msg.headings.length, msg.headings[0].text.length]).toEqual([5000, 500]);
  });

  it("ignores a malformed entry beyond the first 5000", () => {
    const many: unknown[] = Array.from({ length: 5000 }, () => heading(2, "x"));
    many.push(heading(9, 1));
    expect(readFrameMessage({ type: "zudoze-outline", headings: many })?.type).toBe("headings");
  });
});
