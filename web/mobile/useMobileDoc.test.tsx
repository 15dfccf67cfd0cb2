import { act } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setTransportForTests } from "../host";
import type { Transport } from "../host/transport";
import { mountPerTest } from "../ui/testRoot";
import { mobileText, SAVE_DELAY_MS, useMobileDoc } from "./useMobileDoc";

const view = mountPerTest();

type Call = { cmd: string; args: Record<string, unknown> };
let calls: Call[];
let answer: (c: Call) => unknown;
let hook: ReturnType<typeof useMobileDoc>;
let messages: string[];

function Harness() {
  hook = useMobileDoc({ kbRoot: "/kb", onFileSaved: () => {}, onKbChanged: () => {}, setMessage: (m) => messages.push(m) });
  return null;
}

/** Typing as the editor does: into the open document, nothing else. */
const type = (text: string) => act(() => hook.docRef.current!.note.replace(text));

const flushPromises = () => act(async () => {
  for (let i = 0; i < 10; i++) await Promise.resolve();
});

beforeEach(() => {
  vi.useFakeTimers();
  calls = [];
  messages = [];
  answer = () => null;
  const t: Transport = {
    kind: "bridge",
    invoke: async (cmd, args) => {
      const c = { cmd, args };
      calls.push(c);
      return answer(c);
    },
    subscribe: async () => () => {},
    fileUrl: () => null,
  };
  setTransportForTests(t);
  view.render(<Harness />);
});

afterEach(() => vi.useRealTimers());

describe("the open document saves by itself", () => {
  it("writes once, the latest text, when typing pauses", async () => {
    await act(() => hook.open({ kind: "note", path: "/n/a.md", content: "", read: false }));
    type("a");
    act(() => vi.advanceTimersByTime(SAVE_DELAY_MS - 100));
    type("ab");
    expect(hook.saveState).toBe("saving");
    act(() => vi.advanceTimersByTime(SAVE_DELAY_MS - 1));
    expect(calls).toEqual([]);
    act(() => vi.advanceTimersByTime(1));
    await flushPromises();
    expect(calls).toEqual([{ cmd: "write_text_file", args: { path: "/n/a.md", content: "ab" } }]);
    expect(hook.saveState).toBe("saved");
  });

  it("writes a pending change at once when the window loses focus", async () => {
    await act(() => hook.open({ kind: "note", path: "/n/a.md", content: "", read: false }));
    type("x");
    act(() => void window.dispatchEvent(new Event("blur")));
    await flushPromises();
    expect(calls.map((c) => c.args.content)).toEqual(["x"]);
  });

  it("reports a failed write with the native text", async () => {
    answer = () => Promise.reject("Disk full");
    await act(() => hook.open({ kind: "note", path: "/n/a.md", content: "", read: false }));
    type("x");
    await act(() => hook.flush());
    expect(messages).toEqual(["Save failed: Disk full"]);
  });

  it("never creates a new entry that is still blank", async () => {
    await act(() => hook.open({ kind: "kb", path: null, content: "", read: false }));
    act(() => hook.docRef.current!.entry!.setFields({ title: "" }));
    type("   \n");
    await act(() => hook.flush());
    expect(calls).toEqual([]);
  });

  it("creates a new entry once and writes what was typed meanwhile to it", async () => {
    let created!: (path: string) => void;
    answer = (c) => (c.cmd === "kb_create" ? new Promise((r) => (created = r)) : null);
    await act(() => hook.open({ kind: "kb", path: null, content: "", read: false }));
    type("first");
    act(() => vi.advanceTimersByTime(SAVE_DELAY_MS));
    await flushPromises();
    // Typing goes on while the entry is being created; that save waits its turn.
    type("first and more");
    act(() => vi.advanceTimersByTime(SAVE_DELAY_MS));
    await flushPromises();
    expect(calls.map((c) => c.cmd)).toEqual(["kb_create"]);
    await act(async () => created("/kb/first.md"));
    await flushPromises();
    expect(calls.map((c) => c.cmd)).toEqual(["kb_create", "write_text_file"]);
    const typed = mobileText(hook.docRef.current!);
    expect(typed).toMatch(/\n---\nfirst and more$/);
    expect(calls[1].args).toEqual({ path: "/kb/first.md", content: typed });
    expect(hook.doc?.path).toBe("/kb/first.md");
    expect(hook.lastCreated.current).toBe("/kb/first.md");
  });
});
