import { describe, expect, it } from "vitest";
import { crc16, parseAmountField, promptPayPayload, qrAlt, qrPayload, qrSlug } from "./qrPayload";
import { imageMarkdown, withAltText } from "../images/imageLink";

describe("crc16", () => {
  it.each([
    ["123456789", "29B1"],
    ["", "FFFF"],
  ])("%j gives %s", (text, crc) => expect(crc16(text)).toBe(crc));
});

describe("promptPayPayload", () => {
  const plain = "00020101021129370016A000000677010111011300668999999995802TH53037646304FE29";
  it.each([
    ["089-999-9999", undefined, plain],
    ["899999999", undefined, plain],
    ["66899999999", undefined, plain],
    ["089-999-9999", 0, plain],
    ["089-999-9999", 1250, "00020101021229370016A000000677010111011300668999999995802TH530376454071250.0063047FC1"],
  ])("%s with %s", (target, amount, payload) => {
    expect(promptPayPayload(target, amount)).toBe(payload);
  });

  it.each([
    ["1234567890123", "0213" + "1234567890123"],
    ["123456789012345", "0315" + "123456789012345"],
  ])("%s uses its account field", (target, account) => {
    expect(promptPayPayload(target)).toContain(account);
  });

  it.each([
    ["12345", undefined, "Not a PromptPay id"],
    ["0899999999", -5, "Amount must be a positive number"],
    ["0899999999", 1e11, "Amount is above the PromptPay maximum (9999999999.99)"],
  ])("%s with %s fails", (target, amount, message) => {
    expect(() => promptPayPayload(target, amount)).toThrow(message);
  });
});

describe("amount field", () => {
  it.each([
    ["1,250.50", 1250.5],
    ["  ", undefined],
    ["0", undefined],
    ["-5", undefined],
    ["abc", undefined],
    ["12.345", 12.35],
  ])("%j reads as %s", (text, amount) => expect(parseAmountField(text)).toBe(amount));
  it("1,250.50 is written with two decimals", () => {
    expect(promptPayPayload("0899999999", parseAmountField("1,250.50"))).toContain("54071250.50");
  });
});

describe("alt text and stem", () => {
  const long81 = "x".repeat(81);
  it.each([
    [{ kind: "text" as const, text: "  Meeting   Room 4B " }, "QR: Meeting Room 4B", "qr-meeting-room-4b"],
    [{ kind: "text" as const, text: "x".repeat(80) }, "QR: " + "x".repeat(80), "qr-" + "x".repeat(32)],
    [{ kind: "text" as const, text: long81 }, "QR: " + "x".repeat(79) + "…", "qr-" + "x".repeat(32)],
    [{ kind: "text" as const, text: "!!! ???" }, "QR: !!! ???", "qr"],
    [{ kind: "text" as const, text: "https://Example.org/a?b=1" }, "QR: https://Example.org/a?b=1", "qr-example-org-a-b-1"],
    [{ kind: "promptpay" as const, target: "089-999-9999", amount: 1250.5 }, "PromptPay mobile number 0899999999, 1,250.50 baht", "qr-promptpay-0899999999"],
    [{ kind: "promptpay" as const, target: "12" }, "PromptPay 12", "qr-promptpay"],
  ])("%o", (content, alt, slug) => {
    expect(qrAlt(content)).toBe(alt);
    expect(qrSlug(content)).toBe(slug);
  });

  it("refuses an empty text", () => {
    expect(() => qrPayload({ kind: "text", text: "  " })).toThrow("Nothing to encode");
  });
});

describe("image link", () => {
  it.each([
    ["QR: [a]] b", "assets/qr.png", "![QR: \\[a\\]\\] b](assets/qr.png)"],
    ["back\\slash", "x.png", "![back\\\\slash](x.png)"],
    ["two\nlines", "my picture (1).png", "![two lines](<my picture (1).png>)"],
    ["plain", "https://e.org/a.png", "![plain](https://e.org/a.png)"],
  ])("%j with %j", (alt, src, md) => expect(imageMarkdown(alt, src)).toBe(md));
});

describe("a new alt text for an image link", () => {
  it.each([
    ["![old](assets/a.png)", "a [red] dot", "![a red dot](assets/a.png)"],
    ["![old](<pics/My Photo.png>)", "new", "![new](<pics/My Photo.png>)"],
    ['![](pics/a.png "A title")', "new", '![new](pics/a.png "A title")'],
    ['![x](<pics/My Photo.png> "Say \\"hi\\"")', "", '![](<pics/My Photo.png> "Say \\"hi\\"")'],
    ["not a picture", "new", "not a picture"],
  ])("%j with %j", (link, alt, want) => expect(withAltText(link, alt)).toBe(want));
});
