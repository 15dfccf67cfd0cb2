// Plan cells edited in place: a field keeps its own draft while it has the
// focus, since the plan normalises what it stores after every keystroke.
import { createContext, useContext, useEffect, useRef, useState, type InputHTMLAttributes } from "react";

/**
 * Counts the plan texts that came from outside the plan's own edits (undo, redo). Rows may then hold
 * other tasks than when a field was opened, so an open field closes without writing its draft.
 */
export const OutsideEdits = createContext(0);

type Props = Omit<InputHTMLAttributes<HTMLInputElement>, "value" | "onChange" | "onBlur"> & {
  value: string;
  /** Called on every keystroke when `live`, else when the field is left with a changed text. */
  onCommit: (text: string) => void;
  live?: boolean;
  onLeave?: (text: string) => void;
};

/**
 * A text field that keeps its own draft while it has the focus. The plan re-reads the note after every
 * keystroke and normalises what it stores (a resource is trimmed), so showing the stored value while
 * typing would eat the space in "Ann Lee" before the "L" arrives.
 */
export function DraftField({ value, onCommit, live, onLeave, ...rest }: Props) {
  const [draft, setDraft] = useState<string | null>(null);
  const outside = useContext(OutsideEdits);
  const opened = useRef(outside);
  const input = useRef<HTMLInputElement>(null);
  const dropping = useRef(false);
  useEffect(() => {
    if (opened.current === outside) return;
    opened.current = outside;
    const el = input.current;
    if (!el || document.activeElement !== el) return;
    dropping.current = true;
    setDraft(null);
    el.blur();
  }, [outside]);
  return (
    <input
      {...rest}
      ref={input}
      value={draft ?? value}
      onFocus={(e) => {
        setDraft(value);
        rest.onFocus?.(e);
      }}
      onChange={(e) => {
        setDraft(e.target.value);
        if (live) onCommit(e.target.value);
      }}
      onBlur={(e) => {
        const text = e.target.value;
        setDraft(null);
        const dropped = dropping.current;
        dropping.current = false;
        if (!dropped && !live && text !== value) onCommit(text);
        onLeave?.(text);
      }}
    />
  );
}
