// The Knowledge Base in the mobile layout: its list's refresh counter and
// tags, opening an entry, and making an entry from a note.
import { useCallback, useEffect, useState } from "react";
import { fileNameOf } from "../common/paths";
import { failureText } from "../common/errors";
import { allTags, copyKbEntryImages, createKbEntry, listKbEntries, parseKbEntry, titleFromBody } from "../kb";
import { readMobileText } from "./files";
import { stemOf } from "./filesModel";
import type { MobileOpening } from "./useMobileDoc";

/** The list's refresh counter, raised after every change of the Knowledge Base. */
export function useKbRefresh() {
  const [kbRefresh, setKbRefresh] = useState(0);
  const raiseKb = useCallback(() => setKbRefresh((n) => n + 1), []);
  return { kbRefresh, raiseKb };
}

export function useMobileKb(o: {
  kbRoot: string | null;
  kbRefresh: number;
  raiseKb(): void;
  open(doc: MobileOpening): Promise<void>;
  setMessage(text: string): void;
}) {
  const { kbRoot, kbRefresh, setMessage } = o;
  const [tags, setTags] = useState<string[]>([]);

  useEffect(() => {
    if (!kbRoot) return;
    let current = true;
    void listKbEntries(kbRoot).then((list) => current && setTags(allTags(list)));
    return () => {
      current = false;
    };
  }, [kbRoot, kbRefresh]);

  const makeKbEntry = async (text: string, notePath: string | null) => {
    if (!kbRoot) return;
    const stem = stemOf(notePath ? fileNameOf(notePath) : "");
    try {
      const { meta, body } = parseKbEntry(text, "", new Date());
      const title = meta.title || titleFromBody(body) || stem;
      const content = await copyKbEntryImages(body, notePath, kbRoot);
      const path = await createKbEntry(kbRoot, { title, content, type: "personal" });
      o.raiseKb();
      await o.open({ kind: "kb", path, content: await readMobileText(path), read: false });
      setMessage(`Added to Knowledge Base: ${title}`);
    } catch (e) {
      setMessage(failureText("Could not create KB entry", e));
    }
  };
  const kbFromFile = async (path: string) => {
    let text: string;
    try {
      text = await readMobileText(path);
    } catch (err) {
      setMessage(failureText("Could not open", err));
      return;
    }
    await makeKbEntry(text, path);
  };
  const openKbEntry = async (path: string) => {
    try {
      await o.open({ kind: "kb", path, content: await readMobileText(path), read: true });
    } catch (e) {
      setMessage(failureText("Could not open", e));
    }
  };

  return { tags, makeKbEntry, kbFromFile, openKbEntry };
}
