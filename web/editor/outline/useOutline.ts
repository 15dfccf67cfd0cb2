// The outline's reading state: the heading list of the outlined document, the
// heading the reader is at, and a hold that keeps a jumped-to heading marked
// until the user scrolls or types.
import { useCallback, useMemo, useRef, useState } from "react";
import type { OutlineFeed } from "./outlineFeed";
import type { OutlineHeading } from "./outlineHeadings";
import { readingHeadingAt } from "./outlineModel";

export interface PreviewOutlineFeed {
  onHeadings(headings: { level: number; text: string }[]): void;
  onActive(index: number): void;
  onUserScroll(): void;
}

export function useOutline() {
  const [headings, setHeadings] = useState<OutlineHeading[]>([]);
  const [reading, setReading] = useState(-1);
  const headingsRef = useRef<OutlineHeading[]>([]);
  const posRef = useRef(0);
  const heldRef = useRef<number | null>(null);
  const keyRef = useRef<string | null>(null);

  const recompute = useCallback(() => {
    setReading(heldRef.current ?? readingHeadingAt(headingsRef.current, posRef.current));
  }, []);

  const releaseHold = useCallback(() => {
    heldRef.current = null;
  }, []);

  const holdAt = useCallback((index: number) => {
    heldRef.current = index;
    setReading(index);
  }, []);

  const editorFeed = useMemo<OutlineFeed>(
    () => ({
      onHeadings(list) {
        headingsRef.current = list;
        setHeadings(list);
        recompute();
      },
      onReadingPos(pos) {
        posRef.current = pos;
        recompute();
      },
      onUserScroll: releaseHold,
    }),
    [recompute, releaseHold],
  );

  const previewFeed = useMemo<PreviewOutlineFeed>(
    () => ({
      onHeadings(list) {
        headingsRef.current = list;
        setHeadings(list);
      },
      onActive(index) {
        if (heldRef.current === null) setReading(index);
      },
      onUserScroll: releaseHold,
    }),
    [releaseHold],
  );

  const resetOn = useCallback((key: string) => {
    if (keyRef.current === key) return;
    keyRef.current = key;
    heldRef.current = null;
    headingsRef.current = [];
    posRef.current = 0;
    setHeadings([]);
    setReading(-1);
  }, []);

  return { headings, headingsRef, reading, editorFeed, previewFeed, resetOn, holdAt, releaseHold };
}
