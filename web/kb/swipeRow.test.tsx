import { act, useState } from "react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { setTransportForTests } from "../host";
import { mountPerTest } from "../ui/testRoot";
import { KbPanel, type KbPanelProps } from "./KbPanel";
import { SwipeRow, type SwipeRowProps, type SwipeSide } from "./SwipeRow";

const t = mountPerTest();
const render = t.render;

function pointer(el: Element, type: string, x: number, y = 0) {
  act(() => {
    el.dispatchEvent(new PointerEvent(type, { bubbles: true, clientX: x, clientY: y, pointerId: 1, pointerType: "touch", button: 0 }));
  });
}

/** A drag along x (then y) from 100,100 and its release, like a finger. */
function swipe(el: Element, dx: number, dy = 0) {
  pointer(el, "pointerdown", 100, 100);
  pointer(el, "pointermove", 100 + dx / 2, 100 + dy / 2);
  pointer(el, "pointermove", 100 + dx, 100 + dy);
  pointer(el, "pointerup", 100 + dx, 100 + dy);
  // The browser follows a release with a click on the same element.
  act(() => (el as HTMLElement).click());
}

const front = (n = 0) => t.container.querySelectorAll<HTMLElement>(".mobile-swipe-front")[n];
const shift = (el: HTMLElement) => el.style.transform;

/** A row whose owner takes every side it reports, as a list does; `log` records the calls. */
function Controlled({ initial = "none", log, ...rest }: Partial<SwipeRowProps> & { initial?: SwipeSide; log: string[] }) {
  const [side, setSide] = useState<SwipeSide>(initial);
  return (
    <SwipeRow
      reveal={side}
      onReveal={(s) => {
        log.push(`reveal ${s}`);
        setSide(s);
      }}
      onOpen={() => log.push("open")}
      onDelete={() => log.push("delete")}
      {...rest}
    >
      row
    </SwipeRow>
  );
}

describe("SwipeRow", () => {
  it("swipes left past half the width to uncover delete, and a tap closes it without opening", () => {
    const log: string[] = [];
    render(<Controlled log={log} />);
    swipe(front(), -50);
    expect(log).toEqual(["reveal left"]);
    expect(shift(front())).toBe("translateX(-76px)");
    act(() => front().click());
    expect(log).toEqual(["reveal left", "reveal none"]);
    expect(shift(front())).toBe("translateX(0px)");
    act(() => front().click());
    expect(log.at(-1)).toBe("open");
  });

  it("springs back from a short swipe, and never uncovers a missing second action", () => {
    const log: string[] = [];
    render(<Controlled log={log} />);
    swipe(front(), -38);
    swipe(front(), 120);
    expect(log).toEqual(["reveal none", "reveal none"]);
    expect(shift(front())).toBe("translateX(0px)");
  });

  it("swipes right to the second action when there is one, labelled by default", () => {
    const log: string[] = [];
    const secondary = vi.fn();
    render(<Controlled log={log} onSecondary={secondary} />);
    swipe(front(), 60);
    expect(log).toEqual(["reveal right"]);
    expect(shift(front())).toBe("translateX(76px)");
    const button = t.container.querySelector<HTMLButtonElement>('button[aria-label="New KB entry"]')!;
    act(() => button.click());
    expect(secondary).toHaveBeenCalledOnce();
  });

  it("follows the finger within one action's width and leaves a vertical drag to the list", () => {
    const log: string[] = [];
    render(<Controlled log={log} />);
    pointer(front(), "pointerdown", 100, 100);
    pointer(front(), "pointermove", 60, 102);
    expect(shift(front())).toBe("translateX(-40px)");
    pointer(front(), "pointermove", -100, 102);
    expect(shift(front())).toBe("translateX(-76px)");
    pointer(front(), "pointercancel", -100, 102);
    expect(shift(front())).toBe("translateX(0px)");
    expect(log).toEqual([]);

    swipe(front(), -3, 40);
    expect(log).toEqual(["open"]);
    expect(shift(front())).toBe("translateX(0px)");
  });

  it("calls delete from the uncovered action", () => {
    const log: string[] = [];
    render(<Controlled log={log} initial="left" />);
    act(() => t.container.querySelector<HTMLButtonElement>('button[aria-label="Delete"]')!.click());
    expect(log).toEqual(["delete"]);
  });
});

describe("KbPanel on a phone", () => {
  const entries = ["/kb/a.md", "/kb/b.md"].map((path, i) => ({
    path,
    filename: path.slice(4),
    title: `Entry ${i}`,
    tags: [],
    type: "personal",
    status: "curated",
    snippet: "",
    createdMs: 10 - i,
    updatedMs: 10 - i,
  }));

  beforeEach(() =>
    setTransportForTests({
      kind: "bridge",
      invoke: async (cmd) => (cmd === "kb_list" ? entries : null),
      subscribe: async () => () => undefined,
      fileUrl: () => null,
    }),
  );

  const props = (over: Partial<KbPanelProps>): KbPanelProps => ({
    root: "/kb",
    width: 260,
    onWidthChange: () => undefined,
    refreshToken: 0,
    activePath: null,
    types: [],
    onChooseFolder: () => undefined,
    onNewEntry: () => undefined,
    onOpenEntry: () => undefined,
    onContextMenu: () => undefined,
    ...over,
  });

  it("keeps one row uncovered at a time and hands the swiped entry to delete", async () => {
    const deleted: string[] = [];
    const opened: string[] = [];
    render(<KbPanel {...props({ onDeleteEntry: (e) => deleted.push(e.path), onOpenEntry: (p) => opened.push(p) })} />);
    await act(async () => undefined);
    expect(t.container.querySelectorAll(".mobile-swipe")).toHaveLength(2);
    expect(t.container.querySelector(".kb-resize")).toBeNull();

    swipe(front(0), -60);
    expect(shift(front(0))).toBe("translateX(-76px)");
    swipe(front(1), -60);
    expect(shift(front(0))).toBe("translateX(0px)");
    expect(shift(front(1))).toBe("translateX(-76px)");

    act(() => t.container.querySelectorAll<HTMLButtonElement>('button[aria-label="Delete"]')[1].click());
    expect(deleted).toEqual(["/kb/b.md"]);
    expect(shift(front(1))).toBe("translateX(0px)");
    act(() => front(0).click());
    expect(opened).toEqual(["/kb/a.md"]);
  });

  it("stays a list of plain buttons on the desktop", async () => {
    render(<KbPanel {...props({})} />);
    await act(async () => undefined);
    expect(t.container.querySelector(".mobile-swipe")).toBeNull();
    expect(t.container.querySelectorAll("button.kb-entry")).toHaveLength(2);
    expect(t.container.querySelector(".kb-resize")).not.toBeNull();
  });
});
