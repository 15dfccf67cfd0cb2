// Facts about a note's text kept per node of CodeMirror's tree of lines. An
// edit makes new nodes only along the path to the lines it changed and shares
// the rest with the version before, so a fact asked again after an edit looks
// at those few lines only. Nodes are cut at line breaks: nothing without a
// line break (a word, a mark) ever spans two of them.
import type { Text } from "@codemirror/state";

/** The fact for the whole text from its leaves' facts, each node's kept in `cache` for the versions to come. */
export function foldText<T>(doc: Text, cache: WeakMap<Text, T>, leaf: (text: string) => T, join: (parts: T[]) => T): T {
  const known = cache.get(doc);
  if (known !== undefined) return known;
  const children = doc.children;
  const value = children ? join(children.map((c) => foldText(c, cache, leaf, join))) : leaf(doc.sliceString(0));
  cache.set(doc, value);
  return value;
}

const containing = new Map<string, WeakMap<Text, boolean>>();

/** Whether the text holds `needle`, which has no line break. */
export function textContains(doc: Text, needle: string): boolean {
  let cache = containing.get(needle);
  if (!cache) containing.set(needle, (cache = new WeakMap()));
  return foldText(
    doc,
    cache,
    (text) => text.includes(needle),
    (parts) => parts.some(Boolean),
  );
}
