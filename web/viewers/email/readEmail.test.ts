/// <reference types="node" />
import { readFileSync } from "node:fs";
import { describe, expect, it } from "vitest";
import { charsetForCodePage, parseHeaderBlock, readEmail, sha256Hex } from "./readEmail";
import { MAX_EMAIL_BYTES } from "./types";

const fixture = (name: string) => new Uint8Array(readFileSync(new URL(`./fixtures/${name}`, import.meta.url)));
const mime = (text: string) => new TextEncoder().encode(text.replace(/\n/g, "\r\n"));

describe("reading messages written by other programs", () => {
  it("a Thunderbird message with To and Cc lists", async () => {
    const m = await readEmail(fixture("cc.eml"), "/mail/cc.eml");
    expect(m.format).toBe("eml");
    expect(m.subject).toBe("To and Cc headers");
    expect(m.from).toEqual([{ name: "Foo Bar", address: "foo.bar@example.com" }]);
    expect(m.to.map((a) => a.address)).toEqual(["foo.bar@example.com", "info@example.com"]);
    expect(m.cc).toEqual([{ name: "", address: "foo@example.com" }, { name: "Bar", address: "bar@example.com" }]);
    expect(m.date).toBe("2019-10-12T18:09:08.000Z");
    expect(m.dateRaw).toBe("Sat, 12 Oct 2019 20:09:08 +0200");
    expect(m.messageId).toBe("<ecc38b11-aa06-44c9-b8de-283b06a1d89e@example.com>");
    expect(m.headers[0]).toEqual({ name: "Delivered-To", value: "foo.bar@example.com" });
  });

  it("a multipart message with a JPEG attachment", async () => {
    const m = await readEmail(fixture("multipart.eml"), "/mail/multipart.eml");
    expect(m.text?.trim()).toBe("please see attached");
    expect(m.attachments).toHaveLength(1);
    const a = m.attachments[0];
    expect([a.filename, a.mimeType, a.inline]).toEqual(["tired_boot.FJ010019.jpeg", "image/jpeg", false]);
    expect(a.size).toBe(a.content.length);
    expect([...a.content.slice(0, 3)]).toEqual([0xff, 0xd8, 0xff]);
  });

  it("a shop's HTML newsletter with a picture part", async () => {
    const m = await readEmail(fixture("sample.eml"), "/mail/sample.eml");
    expect(m.subject).toBe("Winter promotions");
    expect(m.html).toContain("Lorem ipsum");
    expect(m.attachments.map((a) => a.filename)).toContain("nodejs.png");
  });

  it("a message made by mpack, with no sender and a program attached", async () => {
    const m = await readEmail(fixture("mpack-setup-exe.eml"), "/mail/x.eml");
    expect(m.from).toEqual([]);
    expect(m.date).toBeNull();
    expect(m.attachments.map((a) => [a.filename, new TextDecoder().decode(a.content)])).toEqual([
      ["setup.exe", "MZ not really a program\n"],
    ]);
  });

  it("an Outlook message with internet headers and a picture", async () => {
    const m = await readEmail(fixture("test.msg"), "/mail/test.msg");
    expect(m.format).toBe("msg");
    expect(m.subject).toBe("asdf");
    expect(m.from).toEqual([{ name: "christoph@freiraum.xyz", address: "christoph@freiraum.xyz" }]);
    expect(m.to).toEqual([{ name: "christoph@freiraum.xyz", address: "christoph@freiraum.xyz" }]);
    expect(m.replyTo).toEqual([]);
    expect(m.date).toBe("2018-03-23T16:06:30.000Z");
    expect(m.messageId).toBe("<000001d3c2c0$e7ca4aa0$b75edfe0$@freiraum.xyz>");
    expect(m.headers[0]).toEqual({ name: "Return-Path", value: "<christoph@freiraum.xyz>" });
    expect(m.headers.find((h) => h.name === "Received")?.value).toMatch(/^from DESKTOPGBT9Q6P .* by smtp\.gmail\.com/);
    expect(m.attachments).toHaveLength(1);
    expect(m.attachments[0].mimeType).toBe("image/jpeg");
    expect(m.attachments[0].size).toBe(122784);
  });
});

describe("what the reader refuses", () => {
  it("names 100 MB twice for a file one byte over the limit, before parsing", async () => {
    const big = new Uint8Array(MAX_EMAIL_BYTES + 1);
    await expect(readEmail(big, "/m/big.eml")).rejects.toThrow(
      "This file is 100 MB, larger than the 100 MB Zudoze opens.",
    );
  });

  it("reads a file of exactly the limit", async () => {
    const head = mime("Subject: big\n\n");
    const exact = new Uint8Array(MAX_EMAIL_BYTES).fill(0x61);
    exact.set(head);
    expect((await readEmail(exact, "/m/exact.eml")).subject).toBe("big");
  }, 120_000);

  it("a .msg name over a MIME message", async () => {
    await expect(readEmail(fixture("cc.eml"), "/m/CC.MSG")).rejects.toThrow("This .msg file is not an Outlook message.");
  });

  it("reads an .eml name over an Outlook file as Outlook", async () => {
    expect((await readEmail(fixture("test.msg"), "/m/renamed.eml")).format).toBe("msg");
  });

  it("a compound file that holds no message", async () => {
    const bytes = fixture("test.msg").slice(0, 512);
    await expect(readEmail(bytes, "/m/broken.msg")).rejects.toThrow(/^Could not read this Outlook message: |./);
  });
});

describe("MIME details", () => {
  it("lists a group's members as recipients, and marks pictures the body shows as inline", async () => {
    const m = await readEmail(
      mime(`From: a@x.test
To: Team: Ann <ann@x.test>, bob@x.test;
Subject: group
Content-Type: multipart/related; boundary="b"

--b
Content-Type: text/html

<p>logo <img src="CID:Logo@X"></p>
--b
Content-Type: image/png
Content-ID: <logo@x>

iVBORw0KGgo=
--b
Content-Type: image/png
Content-ID: <unused@x>

iVBORw0KGgo=
--b--
`),
      "/m/g.eml",
    );
    expect(m.to).toEqual([{ name: "Ann", address: "ann@x.test" }, { name: "", address: "bob@x.test" }]);
    expect(m.attachments.map((a) => [a.filename, a.contentId, a.inline])).toEqual([
      ["attachment-1.png", "logo@x", true],
      ["attachment-2.png", "unused@x", true],
    ]);
  });

  it("keeps a date it cannot parse as raw text only", async () => {
    const m = await readEmail(mime("Date: sometime last week\nSubject: d\n\nbody"), "/m/d.eml");
    expect([m.date, m.dateRaw]).toEqual([null, "sometime last week"]);
  });
});

describe("Outlook header blocks and code pages", () => {
  it("joins folded lines and drops what is no header", () => {
    expect(parseHeaderBlock("Received: from a\r\n\tby b\r\nnot a header\r\nX-A:1\r\n  more\r\n: empty\r\n")).toEqual([
      { name: "Received", value: "from a by b" },
      { name: "X-A", value: "1 more" },
    ]);
    expect(parseHeaderBlock("  orphan\n")).toEqual([]);
  });

  it.each([
    [undefined, "utf-8"], [0, "utf-8"], [65001, "utf-8"], [20127, "us-ascii"], [28591, "iso-8859-1"], [874, "windows-874"],
    [932, "shift_jis"], [936, "gbk"], [949, "euc-kr"], [950, "big5"], [1250, "windows-1250"], [1251, "windows-1251"],
    [1258, "windows-1258"], [1259, "utf-8"], [437, "utf-8"],
  ])("code page %s -> %s", (cp, cs) => expect(charsetForCodePage(cp)).toBe(cs));
});

describe("digest", () => {
  it("is the SHA-256 of the bytes", async () => {
    expect(await sha256Hex(new TextEncoder().encode("abc"))).toBe(
      "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad",
    );
  });
});
