import { describe, expect, it } from "vitest";
import { formatBytes } from "./bytes";

describe("byte sizes", () => {
  it.each([
    [1023, "1023 B"],
    [1536, "2 KB"],
    [1048576, "1.0 MB"],
  ])("%d bytes read %s", (n, s) => expect(formatBytes(n)).toBe(s));
});
