// The "Find & replace" box over the editor's top right corner. It drives the
// active editor's find controller; the editor marks the matches while the box
// is open, and closing it clears the query.
import { IconAlertTriangle, IconArrowDown, IconArrowUp, IconSearch, IconX } from "@tabler/icons-react";
import { useEffect, useLayoutEffect, useRef, useState, type KeyboardEvent } from "react";
import type { SearchController, SearchCounts } from "./searchController";

export interface FindReplaceDialogProps {
  editor: { search: SearchController } | null;
  focusSignal: number;
  seed: string;
  onClose(): void;
}

/** What a find request takes from the selection: one line of it, trimmed, at most 200 characters. */
export function findSeed(selection: string): string {
  return /[\r\n]/.test(selection) ? "" : selection.trim().slice(0, 200);
}

const NONE: SearchCounts = { total: 0, current: 0 };

export function FindReplaceDialog({ editor, focusSignal, seed, onClose }: FindReplaceDialogProps) {
  const [query, setQuery] = useState("");
  const [replace, setReplace] = useState("");
  const [caseSensitive, setCaseSensitive] = useState(false);
  const [wholeWord, setWholeWord] = useState(false);
  const [regexp, setRegexp] = useState(false);
  const [counts, setCounts] = useState<SearchCounts>(NONE);
  const [confirming, setConfirming] = useState(false);
  const findRef = useRef<HTMLInputElement>(null);
  const search = editor?.search ?? null;

  useLayoutEffect(() => {
    if (seed) setQuery(seed);
    findRef.current?.focus();
    findRef.current?.select();
    // The seed is read when a new request arrives, not on every change of it.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [focusSignal]);

  useEffect(() => {
    setConfirming(false);
    setCounts(search ? search.setQuery({ query, replace, caseSensitive, regexp, wholeWord }) : NONE);
  }, [search, query, replace, caseSensitive, regexp, wholeWord]);

  // A query left in an editor the box no longer drives would keep its marks.
  useEffect(() => () => search?.clear(), [search]);

  const act = (op: keyof Omit<SearchController, "setQuery" | "clear">) => () => {
    if (search) setCounts(search[op]());
  };

  const close = () => {
    search?.clear();
    onClose();
  };

  const onKeyDown = (e: KeyboardEvent) => {
    if (e.key !== "Escape") return;
    e.preventDefault();
    e.stopPropagation();
    if (confirming) setConfirming(false);
    else close();
  };

  const onEnter = (run: () => void, shiftRun?: () => void) => (e: KeyboardEvent) => {
    if (e.key !== "Enter" || e.nativeEvent.isComposing) return;
    e.preventDefault();
    (e.shiftKey && shiftRun ? shiftRun : run)();
  };

  const noMatch = query !== "" && counts.total === 0;
  return (
    <div className="zudoze-find" role="dialog" aria-label="Find and replace" onKeyDown={onKeyDown}>
      <div className="jf-head">
        <IconSearch size={15} />
        <span className="jf-title">Find &amp; replace</span>
        <button type="button" className="jf-icon" title="Close (Esc)" aria-label="Close" onClick={close}>
          <IconX size={15} />
        </button>
      </div>
      <div className="jf-row">
        <label htmlFor="jf-find">Find</label>
        <input
          id="jf-find"
          ref={findRef}
          value={query}
          spellCheck={false}
          autoComplete="off"
          onChange={(e) => setQuery(e.target.value)}
          onKeyDown={onEnter(act("findNext"), act("findPrev"))}
        />
        <span className={noMatch ? "jf-count none" : "jf-count"} aria-live="polite">
          {query === "" ? "" : `${counts.current} / ${counts.total}`}
        </span>
        <button type="button" className="jf-icon" title="Previous (Shift+Enter)" aria-label="Previous match" onClick={act("findPrev")}>
          <IconArrowUp size={15} />
        </button>
        <button type="button" className="jf-icon" title="Next (Enter)" aria-label="Next match" onClick={act("findNext")}>
          <IconArrowDown size={15} />
        </button>
      </div>
      <div className="jf-row">
        <label htmlFor="jf-replace">Replace</label>
        <input
          id="jf-replace"
          value={replace}
          spellCheck={false}
          autoComplete="off"
          onChange={(e) => setReplace(e.target.value)}
          onKeyDown={onEnter(act("replaceNext"))}
        />
        <button type="button" className="jf-btn" onClick={act("replaceNext")}>
          Replace
        </button>
        <button type="button" className="jf-btn jf-primary" onClick={() => counts.total > 0 && setConfirming(true)}>
          Replace all
        </button>
      </div>
      <div className="jf-foot">
        <label>
          <input type="checkbox" checked={caseSensitive} onChange={(e) => setCaseSensitive(e.target.checked)} /> Match case
        </label>
        <label>
          <input type="checkbox" checked={wholeWord} onChange={(e) => setWholeWord(e.target.checked)} /> Whole word
        </label>
        <label>
          <input type="checkbox" checked={regexp} onChange={(e) => setRegexp(e.target.checked)} /> Regex
        </label>
        <span className="jf-hint">Enter next · Esc close</span>
      </div>
      {confirming && (
        <div className="jf-confirm" role="alert">
          <IconAlertTriangle size={16} />
          <span>
            {replace !== "" ? (
              <>
                Replace all <b>{counts.total}</b> matches with “{replace}”?
              </>
            ) : (
              <>
                Remove all <b>{counts.total}</b> matches?
              </>
            )}
          </span>
          <button
            type="button"
            className="jf-btn"
            onClick={() => {
              setConfirming(false);
              findRef.current?.focus();
            }}
          >
            Cancel
          </button>
          <button
            type="button"
            className="jf-btn jf-primary"
            onClick={() => {
              if (search) setCounts(search.replaceAll());
              setConfirming(false);
              // The confirm buttons go away; the keys (Enter, Escape) stay with the box.
              findRef.current?.focus();
            }}
          >
            {replace !== "" ? "Replace" : "Remove"} {counts.total}
          </button>
        </div>
      )}
    </div>
  );
}
