import { EditorView } from "@codemirror/view";
import { act, useMemo } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, expect, it } from "vitest";
import { NoteDocument } from "../editor";
import { MobilePlanView } from "./MobilePlanView";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const PLAN = [
  "| # | Task | Start | Days | % |",
  "| --- | --- | --- | --- | --- |",
  "| 1 | Phase | | | |",
  "| 2 | Build | 2026-01-05 | 3 | 50 |",
  "| 3 |  | 2026-01-08 | 1 | 100 |",
  "| 4 | Ship | 2026-01-09 | 0 | |",
  "",
  "```zudoze-plan",
  "start: 2026-01-05",
  "tree: { 1: [2, 3] }",
  "dateFormat: dmy",
  "```",
  "",
].join("\n");

let container: HTMLDivElement;
let held: NoteDocument;
let root: Root;

beforeEach(() => {
  // A phone's width: the screen is laid out for it, not for the desktop window.
  Object.assign(window, { innerWidth: 390, innerHeight: 844 });
  container = document.createElement("div");
  document.body.appendChild(container);
  root = createRoot(container);
});
afterEach(() => {
  act(() => root.unmount());
  container.remove();
});

function Host({ initial }: { initial: string }) {
  const document = useMemo(() => new NoteDocument(initial), [initial]);
  held = document;
  return <MobilePlanView document={document} documentPath="/notes/plan.md" />;
}

const rows = () => [...container.querySelectorAll<HTMLElement>(".mobile-plan-row")];
const button = (name: string) => [...container.querySelectorAll("button")].find((b) => b.textContent === name)!;

it("lists every scheduled row read-only, indented by depth, with dates and progress", () => {
  act(() => root.render(<Host initial={PLAN} />));
  expect(container.querySelector(".mobile-plan-bar")!.textContent).toContain("View only. Edit the timeline on desktop");
  expect(rows().map((r) => r.querySelector(".mobile-plan-name")!.textContent)).toEqual(["Phase", "Build", "(untitled)", "◆ Ship"]);
  expect(rows().map((r) => r.style.paddingLeft)).toEqual(["14px", "30px", "30px", "14px"]);
  expect(rows()[0].className).toBe("mobile-plan-row summary");
  expect(rows().map((r) => r.querySelector(".mobile-plan-dates")!.textContent)).toEqual([
    "5 Jan 2026 – 8 Jan 2026",
    "5 Jan 2026 – 7 Jan 2026",
    "8 Jan 2026 – 8 Jan 2026",
    "9 Jan 2026",
  ]);
  // Phase: 3 days at 50 % and 1 day at 100 % weigh to 63 %.
  expect(rows().map((r) => (r.querySelector(".mobile-plan-fill") as HTMLElement | null)?.style.width ?? null)).toEqual(["63%", "50%", "100%", null]);
  expect(container.querySelector("input, textarea, [contenteditable='true']")).toBeNull();
});

it("edits the text in Source and shows the edited plan on Done", () => {
  act(() => root.render(<Host initial={PLAN} />));
  act(() => button("Source").click());
  expect(container.querySelector(".mobile-plan-bar")!.textContent).toContain("Editing source");
  const view = EditorView.findFromDOM(container.querySelector(".cm-editor") as HTMLElement)!;
  const at = view.state.doc.toString().indexOf("Build");
  act(() => view.dispatch({ changes: { from: at, to: at + 5, insert: "Construct" } }));
  // The edit is in the note's document at once, for the save to write.
  expect(held.getText()).toContain("| 2 | Construct |");
  act(() => button("Done").click());
  expect(rows()[1].querySelector(".mobile-plan-name")!.textContent).toBe("Construct");
});

it("says so when the note holds no readable plan", () => {
  act(() => root.render(<Host initial={"| # | Name |\n| --- | --- |\n| 1 | x |\n\n```zudoze-plan\nstart: 2026-01-05\n```\n"} />));
  expect(container.textContent).toContain("This file has no readable plan block. Use Source to view it.");
});
