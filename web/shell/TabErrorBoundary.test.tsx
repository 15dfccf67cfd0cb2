import { EditorState } from "@codemirror/state";
import { EditorView, ViewPlugin } from "@codemirror/view";
import { act, useEffect, useRef } from "react";
import { describe, expect, it, vi } from "vitest";
import { editorFailureReporter } from "../editor";
import { mountPerTest } from "../ui/testRoot";
import { TabErrorBoundary } from "./TabErrorBoundary";

const dom = mountPerTest();

function Throws(): never {
  throw new RangeError("Decorations that replace line breaks may not be specified via plugins");
}

/** An editor with a plugin that fails on the first change after it was built. */
function FailingEditor({ doc }: { doc: string }) {
  const host = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const failing = ViewPlugin.define(() => ({
      update(u) {
        if (u.docChanged) throw new Error("plugin broke");
      },
    }));
    const view = new EditorView({ state: EditorState.create({ doc, extensions: [editorFailureReporter(), failing] }), parent: host.current! });
    (window as { failingView?: EditorView }).failingView = view;
    return () => view.destroy();
  }, [doc]);
  return <div ref={host} />;
}

const plainText = () => document.querySelector<HTMLTextAreaElement>(".tab-plain-text")?.value ?? null;

describe("a tab whose view fails", () => {
  it("shows the tab's text in a plain field when the view throws while drawing", () => {
    const spy = vi.spyOn(console, "error").mockImplementation(() => undefined);
    dom.render(
      <TabErrorBoundary text={"Intro.\n\n![Build\nStatus](badge.svg)"} onText={() => undefined}>
        <Throws />
      </TabErrorBoundary>,
    );
    spy.mockRestore();
    expect(plainText()).toBe("Intro.\n\n![Build\nStatus](badge.svg)");
    expect(document.querySelector(".tab-plain-message")?.textContent).toContain("Decorations that replace line breaks");
  });

  it("takes an error the editor caught, with the newest text the editor held", () => {
    const spy = vi.spyOn(console, "error").mockImplementation(() => undefined);
    const onText = vi.fn();
    dom.render(
      <TabErrorBoundary text="old" onText={onText}>
        <FailingEditor doc="old" />
      </TabErrorBoundary>,
    );
    act(() => {
      const view = (window as { failingView?: EditorView }).failingView!;
      view.dispatch({ changes: { from: 3, insert: " and new" } });
    });
    spy.mockRestore();
    expect(onText).toHaveBeenCalledWith("old and new");
    expect(document.querySelector(".tab-plain-message")?.textContent).toContain("plugin broke");
  });

  it("opens plain at once after a failed start, and the real view on request", () => {
    const onRetry = vi.fn();
    dom.render(
      <TabErrorBoundary text="kept" plainReason="The last start did not finish." onText={() => undefined} onRetry={onRetry}>
        <p className="real-view">real</p>
      </TabErrorBoundary>,
    );
    expect(plainText()).toBe("kept");
    expect(document.querySelector(".real-view")).toBeNull();
    const open = [...document.querySelectorAll("button")].find((b) => b.textContent === "Open in the editor")!;
    act(() => open.click());
    expect(onRetry).toHaveBeenCalled();
  });
});
