// Labels of ordered list items and the fence test of code blocks, shared by
// the live preview and the exports.

export interface OpenList {
  type: "BulletList" | "OrderedList";
  counter: number;
}

/** "3." for one counter; nested counters join with "." and get no final dot ("1.2"). */
export function joinListCounters(counters: readonly number[]): string {
  return counters.length === 1 ? `${counters[0]}.` : counters.join(".");
}

/**
 * The label of the innermost ordered item. Nested labels take the counters of
 * the innermost run of ordered lists, so a list inside a bullet item starts again.
 */
export function orderedListLabel(stack: readonly OpenList[], nested: boolean): string {
  const innermost = stack.length ? stack[stack.length - 1].counter : 1;
  if (!nested) return joinListCounters([innermost]);
  const run: number[] = [];
  for (let i = stack.length - 1; i >= 0 && stack[i].type === "OrderedList"; i--) run.unshift(stack[i].counter);
  return joinListCounters(run.length ? run : [innermost]);
}

const FENCE = /^\s*(`{3,}|~{3,})/;

export function isFenceLine(text: string): boolean {
  return FENCE.test(text);
}

export function fenceInfo(text: string): string {
  return text.replace(FENCE, "").trim().toLowerCase();
}
