import { describe, expect, it } from "vitest";
import { sniffPicture } from "./pictureBytes";

const enc = (s: string) => new TextEncoder().encode(s);
const raw = (...b: number[]) => new Uint8Array(b);

describe("sniffPicture", () => {
  it.each([
    ["png", raw(0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 1, 2), "png"],
    ["jpeg", raw(0xff, 0xd8, 0xff, 0xe0), "jpeg"],
    ["gif", enc("GIF89a...."), "gif"],
    ["webp", new Uint8Array([...enc("RIFF"), 0x10, 0, 0, 0, ...enc("WEBPVP8 ")]), "webp"],
    ["bmp", new Uint8Array([...enc("BM"), ...new Array(12).fill(0), 40, 0, 0, 0, ...new Array(10).fill(0)]), "bmp"],
    ["avif", new Uint8Array([0, 0, 0, 0x1c, ...enc("ftypavif")]), "avif"],
    ["svg", enc('<svg xmlns="http://www.w3.org/2000/svg"/>'), "svg"],
    ["svg with prolog", enc('\ufeff<?xml version="1.0"?>\n<!-- x -->\n<!DOCTYPE svg>\n<svg>'), "svg"],
    ["a private key", enc("-----BEGIN OPENSSH PRIVATE KEY-----"), null],
    ["the environment", enc("HOME=/home/u\0PATH=/bin"), null],
    ["zeros", new Uint8Array(64), null],
    ["text starting BM", enc("BM but text that is long enough"), null],
    ["html", enc('<?xml version="1.0"?><html/>'), null],
    ["empty", new Uint8Array(0), null],
  ])("%s", (_name, bytes, kind) => {
    expect(sniffPicture(bytes)).toBe(kind);
  });
});
