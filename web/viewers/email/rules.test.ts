import { describe, expect, it } from "vitest";
import { checkLink } from "./links";
import {
  attachmentBadge,
  attachmentKind,
  fallbackFileName,
  isImageAttachment,
  isRiskyFileName,
  safeFileName,
} from "./names";
import { readSenderChecks } from "./senderChecks";
import { displayAddress } from "./types";

describe("safe attachment names", () => {
  it.each([
    ["../../evil.exe ", "evil.exe"],
    ["..\\..\\Windows\\evil.exe", "evil.exe"],
    ["...", "attachment"],
    ["", "attachment"],
    ["a<b>c:d|e?f*g\"h.txt", "a_b_c_d_e_f_g_h.txt"],
    ["line\nbreak\u0007.pdf", "line_break_.pdf"],
    ["report.pdf. . .", "report.pdf"],
    ["x".repeat(250) + ".pdf", "x".repeat(200)],
  ])("%j -> %j", (given, safe) => expect(safeFileName(given)).toBe(safe));

  it.each([
    ["application/vnd.openxmlformats-officedocument.wordprocessingml.document", 2, "attachment-3.bin"],
    ["image/jpeg", 1, "attachment-2.jpg"],
    ["image/png", 0, "attachment-1.png"],
    ["", 4, "attachment-5.bin"],
  ])("unnamed %s at %i -> %s", (mime, i, name) => expect(fallbackFileName(mime, i)).toBe(name));

  it.each([
    ["report.PDF.exe", true],
    ["macro.xlsm", true],
    ["script.JS", true],
    ["report.pdf", false],
    ["exe", false],
    ["archive.exe.zip", false],
  ])("risky %s: %s", (name, risky) => expect(isRiskyFileName(name)).toBe(risky));

  it.each([
    [{ mimeType: "application/octet-stream", filename: "photo.JPG" }, true],
    [{ mimeType: "IMAGE/PNG", filename: "x" }, true],
    [{ mimeType: "image/svg+xml", filename: "logo.svg" }, false],
    [{ mimeType: "application/pdf", filename: "a.pdf" }, false],
  ])("picture %j: %s", (a, pic) => expect(isImageAttachment(a)).toBe(pic));

  it.each([
    ["a.xlsx", "application/x", "Spreadsheet", "sheet", "XLSX"],
    ["a.PDF", "application/pdf", "PDF", "pdf", "PDF"],
    ["run.docm", "application/x", "Document", "danger", "DOCM"],
    ["evil.exe", "application/x-msdownload", "X-MSDOWNLOAD", "danger", "EXE"],
    ["noext", "", "File", "other", "FILE"],
    ["data.toolongext", "text/plain", "PLAIN", "other", "FILE"],
  ])("kind of %s", (filename, mimeType, label, badge, text) => {
    expect(attachmentKind({ filename, mimeType })).toEqual({ label, badge });
    expect(attachmentBadge(filename)).toBe(text);
  });
});

describe("link checks", () => {
  it.each([
    ["https://mail.example.com/login", "example.com", "mail.example.com", true, false],
    ["https://mail.example.com/login", "www.example.com", "mail.example.com", true, false],
    ["https://example.com.evil.test/x", "example.com", "example.com.evil.test", true, true],
    ["https://evil.test/", "Click https://bank.example/login now", "evil.test", true, true],
    ["https://evil.test/", "Click here", "evil.test", true, false],
    ["HTTPS://WWW.Example.COM/a", "example.com", "www.example.com", true, false],
    ["javascript:alert(1)", "example.com", null, false, false],
    ["/relative/path", "example.com", null, false, false],
    ["mailto:someone@example.com", "write to us", null, true, false],
    ["file:///etc/passwd", "passwd", null, false, false],
    ["data:text/html,<script>alert(1)</script>", "x", null, false, false],
  ])("%s with text %j", (href, text, host, openable, mismatch) => {
    const c = checkLink(href, text);
    expect({ host: c.host, openable: c.openable, mismatch: c.mismatch }).toEqual({ host, openable, mismatch });
  });

  it("normalises what it can parse and keeps the rest as written", () => {
    expect(checkLink("HTTPS://Example.com", "").url).toBe("https://example.com/");
    expect(checkLink("not a url", "").url).toBe("not a url");
  });
});

describe("sender checks", () => {
  const relayed = (value: string) => [
    { name: "Authentication-Results", value },
    { name: "Received", value: "from a by mx.example.net" },
  ];
  it.each([
    ["mx.example.net; spf=pass smtp.mailfrom=a.test; dkim=none; dmarc=pass", "pass", "fail", "pass", "mx.example.net"],
    ["mx.example.net;\r\n spf=softfail (x); dkim=pass header.d=a.test", "fail", "pass", "none", "mx.example.net"],
    ["  relay.test; SPF=Pass; DKIM = FAIL; DMARC=temperror", "pass", "fail", "fail", "relay.test"],
    ["mx.example.net; nospf=pass; xdkim=pass", "none", "none", "none", "mx.example.net"],
    [";", "none", "none", "none", null],
  ])("%j", (value, spf, dkim, dmarc, by) => {
    expect(readSenderChecks(relayed(value))).toEqual({ spf, dkim, dmarc, by });
  });

  it("reads the first header, the one the last server added", () => {
    const checks = readSenderChecks([
      { name: "authentication-results", value: "inner.example.net; spf=fail" },
      { name: "Received", value: "by inner" },
      { name: "Authentication-Results", value: "outer.test; spf=pass" },
      { name: "Received", value: "by outer" },
    ]);
    expect(checks?.by).toBe("inner.example.net");
    expect(checks?.spf).toBe("fail");
  });

  it.each([
    ["no header at all", [{ name: "Subject", value: "hi" }]],
    ["a message that passed through no server", [{ name: "Authentication-Results", value: "me; spf=pass; dkim=pass; dmarc=pass" }]],
    [
      "a header written below every Received line, before any server saw it",
      [
        { name: "Received", value: "by mx" },
        { name: "Authentication-Results", value: "forged.test; spf=pass; dkim=pass; dmarc=pass" },
      ],
    ],
  ])("none recorded: %s", (_what, headers) => expect(readSenderChecks(headers)).toBeNull());
});

describe("display addresses", () => {
  it.each([
    [{ name: "Ann", address: "ann@a.test" }, "Ann <ann@a.test>"],
    [{ name: "ann@a.test", address: "ann@a.test" }, "ann@a.test"],
    [{ name: "", address: "ann@a.test" }, "ann@a.test"],
    [{ name: "Ann", address: "" }, "Ann"],
  ])("%j", (a, text) => expect(displayAddress(a)).toBe(text));
});
