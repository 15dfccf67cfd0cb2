// A view or page loaded on its first use: its code (and what only it needs)
// is a chunk of its own, so the window starts with the shell and the editor
// alone. Nothing shows for the instant the chunk takes to load.
import { createElement, lazy, Suspense, type ComponentType } from "react";

export function lazyComponent<P extends object>(load: () => Promise<ComponentType<P>>): ComponentType<P> {
  const Lazy = lazy(async () => ({ default: await load() }));
  function Loaded(props: P) {
    return <Suspense fallback={null}>{createElement(Lazy as ComponentType<P>, props)}</Suspense>;
  }
  return Loaded;
}
