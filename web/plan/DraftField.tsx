import { useState, type InputHTMLAttributes } from "react";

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
  return (
    <input
      {...rest}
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
        if (!live && text !== value) onCommit(text);
        onLeave?.(text);
      }}
    />
  );
}
