import { act, useState } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { todayIso } from "./dates";
import { parsePlanDocument } from "./document";
import { newPlanTemplate } from "./edits";
import { setPlanClipboard } from "./planClipboard";
import { PlanView } from "./PlanView";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let container: HTMLDivElement;
let root: Root;
let history: string[];
let modes: string[];

beforeEach(() => {
  container = document.createElement("div");
  document.body.appendChild(container);
  root = createRoot(container);
  history = [];
  modes = [];
  setPlanClipboard([]);
});

afterEach(() => {
  act(() => root.unmount());
  container.remove();
});

/** Stands in for the shell: keeps the note's text and records each text the view reports. */
function Host(props: { initial: string }) {
  const [content, setContent] = useState(props.initial);
  return (
    <PlanView
      content={content}
      onChange={(t) => {
        history.push(t);
        setContent(t);
      }}
      onModeChange={(m) => modes.push(m)}
      onSwitchToSource={() => modes.push("source")}
    />
  );
}

const open = (note: string) => act(() => root.render(<Host initial={note} />));
const last = () => history[history.length - 1];
const plan = () => {
  const d = parsePlanDocument(last());
  if (!d.ok) throw new Error(d.error);
  return d;
};
const q = <T extends Element = HTMLElement>(sel: string) => container.querySelector(sel) as T;
const button = (label: string) =>
  [...document.querySelectorAll("button")].find((b) => b.getAttribute("aria-label") === label || b.textContent?.trim() === label) as HTMLButtonElement;
const click = (el: Element) => act(() => void (el as HTMLElement).click());
const press = (el: Element, init: MouseEventInit = {}) =>
  act(() => void el.dispatchEvent(new MouseEvent("pointerdown", { bubbles: true, button: 0, ...init })));
const selectRow = (id: number, init: MouseEventInit = {}) => press(q(`.plan-trow[data-task-id="${id}"] .plan-row-num span`), init);
const cell = (id: number, col: string) => q<HTMLInputElement>(`.plan-trow[data-task-id="${id}"] input[data-col="${col}"]`);

function type(input: HTMLInputElement, value: string) {
  const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!;
  act(() => {
    input.focus();
    setter.call(input, value);
    input.dispatchEvent(new Event("input", { bubbles: true }));
  });
}
const blur = (input: HTMLElement) => act(() => input.blur());

const TEMPLATE = newPlanTemplate("2026-01-05");

describe("plan view", () => {
  it("keeps a trailing space in the field while typing, and stores the trimmed text", () => {
    open(TEMPLATE);
    const field = cell(3, "resource");
    type(field, "Ann ");
    expect(field.value).toBe("Ann ");
    expect(plan().tasks[2].resource).toBe("Ann");
    type(field, "Ann Lee");
    expect(plan().tasks[2].resource).toBe("Ann Lee");
  });

  it("adds a row after a parent's subtree, renumbers and selects it", () => {
    open(TEMPLATE);
    selectRow(1);
    click(button("Add task"));
    const d = plan();
    expect(d.tasks.map((t) => t.name)).toEqual(["Phase 1", "Kickoff", "Define scope", "New task", "Phase 2", "Implementation", "Go-live"]);
    expect(d.config.tree).toEqual({ 1: [2, 3], 5: [6, 7] });
    expect(q(".plan-trow.selected").dataset.taskId).toBe("4");
  });

  it("deletes a range of rows and carries the dependencies along", () => {
    open(TEMPLATE);
    selectRow(5);
    selectRow(6, { shiftKey: true });
    click(button("Delete task (Del)"));
    const d = plan();
    expect(d.tasks.map((t) => [t.id, t.name])).toEqual([[1, "Phase 1"], [2, "Kickoff"], [3, "Define scope"], [4, "Phase 2"]]);
    expect(d.config.deps).toEqual({ 3: [{ on: 2, type: "FS", lag: 0 }] });
  });

  it("indents a new row under the row above and outdents it back", () => {
    open(TEMPLATE);
    selectRow(6);
    click(button("Add task"));
    expect(plan().tasks.length).toBe(7);
    click(button("Outdent (←)"));
    expect(plan().config.tree).toEqual({ 1: [2, 3], 4: [5, 6] });
    click(button("Indent (→)"));
    expect(plan().config.tree).toEqual({ 1: [2, 3], 4: [5, 6, 7] });
  });

  it("undoes a predecessor that would make a cycle and says so", () => {
    open(TEMPLATE);
    const pred = cell(2, "predecessor");
    type(pred, "5");
    blur(pred);
    expect(plan().config.deps[2]).toBeUndefined();
    expect(q(".plan-warnings").textContent).toContain("Predecessor of #2 would create a dependency cycle, so it was undone");
  });

  it("refuses an impossible date where it is typed", () => {
    open(TEMPLATE);
    const start = cell(5, "start");
    type(start, "2026-02-31");
    blur(start);
    expect(history).toEqual([]);
    expect(q(".plan-toast").textContent).toBe("2026-02-31 is not a day of the calendar");
  });

  it("writes today's date on the first edit of a plan without a start", () => {
    open(TEMPLATE.replace("start: 2026-01-05", "start:"));
    type(cell(3, "days"), "4");
    expect(plan().config.start).toBe(todayIso());
    expect(plan().tasks[2].days).toBe(4);
  });

  it("pastes nothing from an empty clipboard, then copies and pastes a subtree", () => {
    open(TEMPLATE);
    click(button("Paste below (Ctrl+V)"));
    expect(history).toEqual([]);
    expect(q(".plan-toast").textContent).toBe("Nothing to paste");
    selectRow(1);
    click(button("Copy selected (Ctrl+C, without predecessors)"));
    expect(q(".plan-toast").textContent).toBe("Copied 3 rows");
    selectRow(4);
    click(button("Paste below (Ctrl+V)"));
    expect(plan().tasks.map((t) => t.name).slice(6)).toEqual(["Phase 1", "Kickoff", "Define scope"]);
    expect(plan().config.tree[7]).toEqual([8, 9]);
  });

  it("keeps what was typed in the details dialog when closed by Escape", () => {
    open(TEMPLATE);
    click(q('.plan-trow[data-task-id="3"] .plan-detail-btn'));
    const area = q<HTMLTextAreaElement>(".plan-detail-modal textarea");
    const setter = Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, "value")!.set!;
    act(() => {
      setter.call(area, "Run:\n```sh\nmake\n```");
      area.dispatchEvent(new Event("input", { bubbles: true }));
    });
    act(() => void area.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true })));
    expect(q(".plan-detail-modal")).toBeNull();
    expect(plan().details[3].description).toBe("Run:\n```sh\nmake\n```");
    expect(last()).toContain("````zudoze-plan-notes");
  });

  it("reports the mode and hides the editing buttons in the resource view", () => {
    open(TEMPLATE);
    click(button("Resources"));
    expect(modes).toEqual(["tasks", "resources"]);
    expect(button("Add task")).toBeUndefined();
    expect([...container.querySelectorAll(".plan-rsrc-gname")].map((e) => e.textContent)).toEqual(["(Unassigned)"]);
  });

  it("shows why a note cannot be read and offers the source", () => {
    open("| Name |\n|---|\n| a |\n\n```zudoze-plan\nstart: 2026-01-05\n```\n");
    expect(container.textContent).toContain(`Can't open as a plan: the task table has no "Task" column (its header row reads "name")`);
    click(button("Edit the source"));
    expect(modes).toEqual(["source"]);
  });
});
