// One row of a pipe table cut into its cells, for every page module that
// reads tables out of a note (the editor's drawn tables, the plan's task
// table). The cut follows GitHub's rule, which the exports' parser follows
// too: a backslash takes the character after it along, so "\|" is a bar
// inside a cell while "\\|" is a backslash at a cell's end.

export interface CellSpan {
  /** Offsets in the row of the cell's text, blanks around it left out. */
  from: number;
  to: number;
}

const isBlank = (c: string | undefined) => c === " " || c === "\t";

/** Where the cells of `row` lie; one leading and one trailing bar are the row's edges, not empty cells. */
export function tableRowSpans(row: string): CellSpan[] {
  let from = 0;
  let to = row.length;
  while (from < to && isBlank(row[from])) from++;
  while (to > from && (isBlank(row[to - 1]) || row[to - 1] === "\r")) to--;
  if (row[from] === "|") from++;
  const bars: number[] = [];
  for (let i = from; i < to; i++) {
    if (row[i] === "\\") i++;
    else if (row[i] === "|") bars.push(i);
  }
  // A bar that ends the row closes the last cell instead of opening one.
  if (bars.length && bars[bars.length - 1] === to - 1) to = bars.pop()!;
  const spans: CellSpan[] = [];
  let start = from;
  for (const end of [...bars, to]) {
    let a = start;
    let b = end;
    while (a < b && isBlank(row[a])) a++;
    while (b > a && isBlank(row[b - 1])) b--;
    spans.push({ from: a, to: b });
    start = end + 1;
  }
  return spans;
}

/** The texts of a row's cells, each "\|" read as a plain bar; other backslashes stay for the cell's own Markdown. */
export function splitTableRow(row: string): string[] {
  return tableRowSpans(row).map((s) => row.slice(s.from, s.to).replace(/\\\|/g, "|"));
}
