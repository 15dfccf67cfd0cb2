// For component tests: a React root in a fresh element for each test.
import { act, type ReactNode } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach } from "vitest";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

export type TestRoot = { readonly container: HTMLDivElement; readonly root: Root; render(node: ReactNode): void };

/** Call at the top of a test file: each test gets a new root, unmounted and removed after it. */
export function mountPerTest(): TestRoot {
  let container: HTMLDivElement | null = null;
  let root: Root | null = null;
  beforeEach(() => {
    container = document.createElement("div");
    document.body.appendChild(container);
    root = createRoot(container);
  });
  afterEach(() => {
    const r = root;
    if (r) act(() => r.unmount());
    container?.remove();
    container = root = null;
  });
  return {
    get container() {
      if (!container) throw new Error("no test is running");
      return container;
    },
    get root() {
      if (!root) throw new Error("no test is running");
      return root;
    },
    render: (node) => act(() => root?.render(node)),
  };
}
