// The caret a newly opened note asks for is put in place without taking the
// keyboard from a field the user went to meanwhile (a Knowledge Base entry's
// title or tags above its body).
import { act } from "react";
import { expect, it } from "vitest";
import { MarkdownEditor } from "./MarkdownEditor";
import { NoteDocument } from "./noteDocument";
import { mountPerTest } from "../ui/testRoot";

const dom = mountPerTest();
const wait = (ms: number) => act(() => new Promise<void>((r) => setTimeout(r, ms)));

it("a field focused right after the note opens keeps the keyboard", async () => {
  dom.render(
    <>
      <input aria-label="Title" />
      <MarkdownEditor document={new NoteDocument("one\ntwo\n")} mode="live" cursorLine={1} />
    </>,
  );
  const title = document.querySelector<HTMLInputElement>("input[aria-label=Title]")!;
  const body = document.querySelector<HTMLElement>(".cm-content")!;
  act(() => title.focus());
  await wait(300);
  expect(document.activeElement).toBe(title);
  expect(body.isConnected).toBe(true);
});
