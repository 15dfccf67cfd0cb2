import { describe, expect, it, vi } from "vitest";
import { KbEntryDocument } from "./entryDocument";
import { localTimestamp } from "./entryFormat";

const OPENED = "---\ntitle: Printer\ntags: [home]\ntype: personal\ncreated: 2026-01-02T03:04:05+00:00\nupdated: 2026-01-02T03:04:05+00:00\nstatus: inbox\n---\nold body\n";
const EDITED_AT = Date.UTC(2026, 4, 6, 7, 8, 9);

describe("an open Knowledge Base entry's document", () => {
  it("reads back exactly as opened until something is edited", () => {
    const doc = new KbEntryDocument(OPENED);
    expect(doc.getText()).toBe(OPENED);
    expect(doc.isEdited()).toBe(false);
    expect(doc.body.getText()).toBe("old body\n");
    expect(doc.fields().title).toBe("Printer");
  });

  it.each<[string, (d: KbEntryDocument) => void, string, string]>([
    ["typing in the body", (d) => d.body.replace("new body\n"), "title: Printer", "---\nnew body\n"],
    ["a field of the form", (d) => d.setFields({ title: "Scanner" }), "title: Scanner", "---\nold body\n"],
  ])("after %s makes the inbox entry curated and stamps the time of the edit", (_what, edit, title, body) => {
    const doc = new KbEntryDocument(OPENED, new Date(), () => EDITED_AT);
    const heard = vi.fn();
    doc.subscribe(heard);
    edit(doc);
    expect(heard).toHaveBeenCalledTimes(1);
    const text = doc.getText();
    expect(text).toContain(title);
    expect(text).toContain("status: curated");
    expect(text).toContain(`updated: "${localTimestamp(new Date(EDITED_AT))}"`);
    expect(text).toContain(`created: "2026-01-02T03:04:05+00:00"`);
    expect(text.endsWith(body)).toBe(true);
  });
});
