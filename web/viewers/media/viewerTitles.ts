// Titles the diagram and media viewer shows: the heading above a diagram or
// the kind of diagram, and an image's alt text or file name.

const HEADING = /^#{1,6}\s+(.*?)(?:\s+#+)?\s*$/;

const KIND_TITLES: Record<string, string> = {
  erDiagram: "ER diagram",
  flowchart: "Flowchart",
  graph: "Flowchart",
  sequenceDiagram: "Sequence diagram",
  classDiagram: "Class diagram",
  stateDiagram: "State diagram",
  "stateDiagram-v2": "State diagram",
  gantt: "Gantt chart",
  pie: "Pie chart",
  mindmap: "Mind map",
  timeline: "Timeline",
};

function plainHeading(text: string): string {
  return text
    .replace(/\*\*(.+?)\*\*|__(.+?)__/g, (_, a, b) => a ?? b)
    .replace(/`(.+?)`/g, "$1")
    .replace(/\*(.+?)\*/g, "$1")
    .trim();
}

/** The nearest heading within 300 lines above the diagram, else the diagram's kind. */
export function diagramTitle(lineText: (line: number) => string, blockLine: number, source: string): string {
  for (let n = blockLine - 1, seen = 0; n >= 1 && seen < 300; n--, seen++) {
    const m = HEADING.exec(lineText(n));
    if (m) return plainHeading(m[1]);
  }
  const first = source
    .split("\n")
    .map((l) => l.trim())
    .find((l) => l !== "" && !l.startsWith("%%"));
  // Digits count too, or "stateDiagram-v2" would not be known.
  const word = /^[A-Za-z][A-Za-z0-9-]*/.exec(first ?? "")?.[0] ?? "";
  return KIND_TITLES[word] ?? "Diagram";
}

/** An image's alt text, else its decoded file name, else "Image". */
export function imageTitle(alt: string, source: string): string {
  if (alt.trim() !== "") return alt.trim();
  if (/^(data|blob):/i.test(source)) return "Image";
  const name = source.replace(/[?#].*$/, "").replace(/^.*[/\\]/, "");
  if (name === "") return "Image";
  try {
    return decodeURIComponent(name) || "Image";
  } catch {
    return name;
  }
}
