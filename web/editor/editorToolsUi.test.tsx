import { search } from "@codemirror/search";
import { EditorSelection, EditorState, type TransactionSpec } from "@codemirror/state";
import { act } from "react";
import { describe, expect, it, vi } from "vitest";
import { FindReplaceDialog, findSeed } from "./find/FindReplaceDialog";
import { FormatToolbar } from "./format/FormatToolbar";
import { InsertImageDialog, altFromSource } from "./images/InsertImageDialog";
import { OutlinePanel } from "./outline/OutlinePanel";
import { createSearchController, type SearchTarget } from "./find/searchController";
import { mountPerTest } from "../ui/testRoot";

const dom = mountPerTest();
const render = dom.render;
const q = <T extends Element = HTMLElement>(sel: string) => document.querySelector(sel) as T;
const byLabel = (label: string) =>
  [...document.querySelectorAll("button")].find(
    (b) => b.textContent?.trim() === label || b.getAttribute("aria-label") === label,
  ) as HTMLButtonElement;
function typeInto(input: HTMLInputElement, value: string) {
  const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!;
  act(() => {
    setter.call(input, value);
    input.dispatchEvent(new Event("input", { bubbles: true }));
  });
}
const key = (el: Element, k: string, shift = false) =>
  act(() => {
    el.dispatchEvent(new KeyboardEvent("keydown", { key: k, shiftKey: shift, bubbles: true }));
  });

class FakeView implements SearchTarget {
  state: EditorState;
  constructor(doc: string, readOnly = false) {
    this.state = EditorState.create({
      doc,
      selection: EditorSelection.cursor(0),
      extensions: [search({}), EditorState.readOnly.of(readOnly)],
    });
  }
  dispatch(...specs: TransactionSpec[]) {
    this.state = this.state.update(...specs).state;
  }
  plugin() {
    return null;
  }
}

describe("find dialog", () => {
  function open(doc: string, seed = "", readOnly = false) {
    const view = new FakeView(doc, readOnly);
    const editor = { search: createSearchController({ current: view }) };
    const onClose = vi.fn();
    render(<FindReplaceDialog editor={editor} focusSignal={1} seed={seed} onClose={onClose} />);
    return { view, onClose };
  }

  it("counts, moves and shows no match in red", () => {
    open("banana");
    const find = q<HTMLInputElement>("#jf-find");
    expect(document.activeElement).toBe(find);
    typeInto(find, "a");
    expect(q(".jf-count").textContent).toBe("1 / 3");
    key(find, "Enter");
    expect(q(".jf-count").textContent).toBe("2 / 3");
    key(find, "Enter", true);
    expect(q(".jf-count").textContent).toBe("1 / 3");
    typeInto(find, "(");
    act(() => q<HTMLInputElement>('input[type="checkbox"]:nth-of-type(1)').click());
    expect(q(".jf-count").className).toContain("none");
  });

  it("replace all asks first, Escape closes the question and then the dialog", () => {
    const { view, onClose } = open("banana", "a");
    expect(q<HTMLInputElement>("#jf-find").value).toBe("a");
    act(() => byLabel("Replace all").click());
    expect(q(".jf-confirm").textContent).toContain("Remove all 3 matches?");
    key(q("#jf-find"), "Escape");
    expect(q(".jf-confirm")).toBeNull();
    act(() => byLabel("Replace all").click());
    act(() => byLabel("Remove 3").click());
    expect(view.state.doc.toString()).toBe("bnn");
    key(q("#jf-find"), "Escape");
    expect(onClose).toHaveBeenCalled();
  });

  it("a read-only editor is searched but not changed", () => {
    const { view } = open("banana", "a", true);
    typeInto(q<HTMLInputElement>("#jf-replace"), "o");
    key(q("#jf-replace"), "Enter");
    act(() => byLabel("Replace all").click());
    act(() => byLabel("Replace 3").click());
    expect(view.state.doc.toString()).toBe("banana");
    expect(q(".jf-count").textContent).toBe("1 / 3");
  });

  it.each([["one line  ", "one line"], ["two\nlines", ""], ["x".repeat(300), "x".repeat(200)]])("seed of %j", (sel, seed) =>
    expect(findSeed(sel)).toBe(seed),
  );
});

describe("insert-image dialog", () => {
  it("browsing fills source and alt text; Insert sends both trimmed", async () => {
    const onInsert = vi.fn();
    render(<InsertImageDialog onBrowse={async () => "/n/pics/cat photo.png"} onInsert={onInsert} onCancel={() => undefined} />);
    await act(async () => byLabel("Browse…").click());
    const [alt, source] = [...document.querySelectorAll<HTMLInputElement>(".modal-field input")];
    expect([alt.value, source.value]).toEqual(["cat photo", "/n/pics/cat photo.png"]);
    typeInto(alt, "  a cat ");
    act(() => byLabel("Insert").click());
    expect(onInsert).toHaveBeenCalledWith("a cat", "/n/pics/cat photo.png");
    typeInto(source, "  ");
    expect(byLabel("Insert").disabled).toBe(true);
  });
  it.each([["assets/x.y.png", "x.y"], ["C:\\a\\b.jpg", "b"], ["data:image/png;base64,AAA", ""], ["noext", "noext"]])(
    "alt of %s",
    (src, alt) => expect(altFromSource(src)).toBe(alt),
  );
});

describe("format toolbar", () => {
  it("in a table cell, block formats and the heading menu are disabled, inline ones work and show their state", () => {
    const onFormat = vi.fn();
    render(
      <FormatToolbar
        onFormat={onFormat}
        onUndo={() => undefined}
        onRedo={() => undefined}
        onInsertQr={() => undefined}
        inTableCell
        active={{ formats: new Set(["bold", "bulletList"]), heading: 2 }}
      />,
    );
    const list = byLabel("Bullet list (not available in a table cell)");
    expect(list.disabled).toBe(true);
    expect(list.getAttribute("aria-pressed")).toBe("false");
    expect(byLabel("QR code (not available in a table cell)").disabled).toBe(true);
    expect(q<HTMLButtonElement>(".tb-heading").disabled).toBe(true);
    const bold = byLabel("Bold (Ctrl+B)");
    expect(bold.getAttribute("aria-pressed")).toBe("true");
    act(() => bold.click());
    expect(onFormat).toHaveBeenCalledWith("bold");
  });

  it("the heading menu sends the chosen level, and no pressed state shows without active formats", () => {
    const onFormat = vi.fn();
    render(<FormatToolbar onFormat={onFormat} onUndo={() => undefined} onRedo={() => undefined} />);
    expect(byLabel("Bold (Ctrl+B)").hasAttribute("aria-pressed")).toBe(false);
    act(() => q<HTMLButtonElement>(".tb-heading").click());
    act(() => byLabel("Heading 3").click());
    expect(onFormat).toHaveBeenCalledWith("heading3");
    expect(q(".tb-menu-list")).toBeNull();
  });
});

describe("outline panel", () => {
  const headings = [
    { level: 1, text: "Top" },
    { level: 2, text: "Intro" },
    { level: 3, text: "Deep" },
    { level: 2, text: "Intro" },
  ];
  it("lists rows, marks the reading one, folds by key and jumps", () => {
    const onJump = vi.fn();
    const onFolded = vi.fn();
    render(
      <OutlinePanel
        headings={headings}
        reading={2}
        depth={3}
        onDepth={() => undefined}
        pinned={false}
        onTogglePin={() => undefined}
        onClose={() => undefined}
        onJump={onJump}
        folded={new Set()}
        onFolded={onFolded}
        width={290}
      />,
    );
    const rows = [...document.querySelectorAll(".outline-row")];
    expect(rows.map((r) => r.querySelector(".outline-label")!.textContent)).toEqual(["Top", "Intro", "Deep", "Intro"]);
    expect(rows[2].getAttribute("aria-current")).toBe("location");
    act(() => (rows[1].querySelector(".outline-chevron") as HTMLElement).click());
    expect([...onFolded.mock.calls[0][0]]).toEqual(["2Intro0"]);
    expect(onJump).not.toHaveBeenCalled();
    key(rows[3], "Enter");
    expect(onJump).toHaveBeenCalledWith(3);
    expect(q(".outline-foot").textContent).toContain("4 headings");
  });

  it("opened by its shortcut before the headings arrive, focuses the first row once they do", () => {
    const panel = (list: typeof headings) => (
      <OutlinePanel
        headings={list}
        reading={-1}
        depth={3}
        onDepth={() => undefined}
        pinned={false}
        onTogglePin={() => undefined}
        onClose={() => undefined}
        onJump={() => undefined}
        folded={new Set()}
        onFolded={() => undefined}
        focusOnOpen
        width={290}
      />
    );
    render(panel([]));
    render(panel(headings));
    expect(document.activeElement?.closest(".outline-row")?.querySelector(".outline-label")?.textContent).toBe("Top");
  });
});
