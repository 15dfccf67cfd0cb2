import { describe, expect, it } from "vitest";
import { clampScale, fitScale } from "./mediaViewer";
import { diagramTitle, imageTitle } from "./viewerTitles";

describe("viewer titles", () => {
  const lines = (text: string) => (n: number) => text.split("\n")[n - 1] ?? "";
  it.each([
    ["nearest heading, markers and closing hashes dropped", "# Top\n## The **big** `flow` ##\ntext\n```mermaid", 4, "graph TD", "The big flow"],
    ["no heading: the kind after a comment line", "plain\n```mermaid", 2, "%% note\nsequenceDiagram\n A->>B: hi", "Sequence diagram"],
    ["stateDiagram-v2", "", 1, "stateDiagram-v2\n[*] --> A", "State diagram"],
    ["unknown kind", "", 1, "quadrantChart", "Diagram"],
  ])("%s", (_, text, line, source, want) => {
    expect(diagramTitle(lines(text), line, source)).toBe(want);
  });

  it("looks at most 300 lines up", () => {
    const text = `# Far\n${"x\n".repeat(300)}\`\`\`mermaid`;
    expect(diagramTitle(lines(text), 302, "pie")).toBe("Pie chart");
    expect(diagramTitle(lines(text), 301, "pie")).toBe("Far");
  });

  it.each([
    ["  Chart  ", "x.png", "Chart"],
    ["", "assets/my%20pic.png?v=2#top", "my pic.png"],
    ["", "data:image/png;base64,AA", "Image"],
    ["", "BLOB:abc", "Image"],
    ["", "dir/", "Image"],
    ["", "bad%E0.png", "bad%E0.png"],
  ])("image %s %s", (alt, src, want) => expect(imageTitle(alt, src)).toBe(want));
});

describe("viewer scale", () => {
  it.each([
    ["a large image fits at half", 1048, 748, 2000, 1000, 1, 0.5],
    ["a small image is never enlarged", 1048, 748, 100, 50, 1, 1],
    ["a small diagram fits up to 400 %", 1048, 748, 100, 50, 4, 4],
    ["a huge one stops at 5 %", 100, 100, 1e6, 1e6, 4, 0.05],
  ])("%s", (_, sw, sh, w, h, cap, want) => expect(fitScale(sw, sh, w, h, cap)).toBeCloseTo(want));

  it.each([
    [7 * 1.25, 8],
    [0.01, 0.05],
    [2, 2],
  ])("zoom to %d is kept at %d", (s, want) => expect(clampScale(s)).toBe(want));
});
