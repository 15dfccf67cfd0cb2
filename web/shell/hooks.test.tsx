import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { useWordCount } from "./hooks";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

function Counter({ tabId, text }: { tabId: string | null; text: string }) {
  return <span id="n">{useWordCount(tabId, text)}</span>;
}

let container: HTMLDivElement;
let root: Root;
beforeEach(() => {
  vi.useFakeTimers();
  container = document.createElement("div");
  document.body.appendChild(container);
  root = createRoot(container);
});
afterEach(() => {
  act(() => root.unmount());
  container.remove();
  vi.useRealTimers();
});

const shown = () => container.querySelector("#n")!.textContent;

describe("useWordCount", () => {
  it("counts a newly active tab at once and edits of the same tab 300 ms after the last change", () => {
    act(() => root.render(<Counter tabId="a" text="one two" />));
    expect(shown()).toBe("2");
    act(() => root.render(<Counter tabId="a" text="one two three" />));
    act(() => void vi.advanceTimersByTime(200));
    act(() => root.render(<Counter tabId="a" text="one two three four" />));
    act(() => void vi.advanceTimersByTime(200));
    expect(shown()).toBe("2");
    act(() => void vi.advanceTimersByTime(100));
    expect(shown()).toBe("4");
    act(() => root.render(<Counter tabId="b" text="" />));
    expect(shown()).toBe("0");
  });
});
