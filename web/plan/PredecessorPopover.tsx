// The small field under a row's predecessor cell, placed inside the window,
// where the list of tasks a task waits for is typed.
import { IconX } from "@tabler/icons-react";
import { useEffect, useLayoutEffect, useRef, useState } from "react";
import { formatPredecessors, parsePredecessorText } from "./cells";

const MARGIN = 8;
const WIDTH = 256;

export function PredecessorPopover(props: { anchor: HTMLElement; text: string; onCommit: (text: string) => string; onClose: () => void }) {
  const ref = useRef<HTMLDivElement>(null);
  const input = useRef<HTMLInputElement>(null);
  const [text, setText] = useState(props.text);
  const [pos, setPos] = useState<{ left: number; top: number } | null>(null);
  const committed = useRef(props.text);

  useLayoutEffect(() => {
    const b = props.anchor.getBoundingClientRect();
    const h = ref.current?.offsetHeight ?? 0;
    const left = Math.min(Math.max(MARGIN, b.right - WIDTH), window.innerWidth - WIDTH - MARGIN);
    let top = b.bottom + 4;
    if (top + h > window.innerHeight - MARGIN) top = Math.max(MARGIN, b.top - 4 - h);
    setPos({ left, top });
  }, [props.anchor]);
  // A hidden field cannot take the focus: it is asked for once the popover has been placed and shown.
  const shown = pos !== null;
  useLayoutEffect(() => {
    if (shown) input.current?.focus();
  }, [shown]);

  const commit = (t: string) => {
    if (t === committed.current) return;
    const shown = props.onCommit(t);
    committed.current = shown;
    setText(shown);
  };

  useEffect(() => {
    const outside = (e: PointerEvent) => {
      const target = e.target as Node;
      if (ref.current?.contains(target) || props.anchor.contains(target)) return;
      props.onClose();
    };
    const esc = (e: KeyboardEvent) => e.key === "Escape" && props.onClose();
    window.addEventListener("pointerdown", outside, true);
    window.addEventListener("keydown", esc);
    return () => {
      window.removeEventListener("pointerdown", outside, true);
      window.removeEventListener("keydown", esc);
    };
  }, [props]);

  const deps = parsePredecessorText(text);
  return (
    <div
      ref={ref}
      className="plan-pred-pop"
      style={{ position: "fixed", width: WIDTH, left: pos?.left ?? 0, top: pos?.top ?? 0, visibility: pos ? "visible" : "hidden" }}
      onPointerDown={(e) => e.stopPropagation()}
    >
      <div className="plan-pred-title">Predecessor</div>
      <input
        ref={input}
        className="plan-pred-input"
        value={text}
        onChange={(e) => setText(e.target.value)}
        onBlur={(e) => commit(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === "Enter") {
            e.preventDefault();
            commit(text);
            props.onClose();
          }
        }}
      />
      <div className="plan-pred-chips">
        {deps.map((d, i) => (
          <span key={i} className="plan-pred-chip">
            {formatPredecessors([d])}
            <button type="button" title="Remove" onClick={() => commit(formatPredecessors(deps.filter((_, j) => j !== i)))}>
              <IconX size={11} />
            </button>
          </span>
        ))}
      </div>
      <button
        type="button"
        className="plan-btn"
        onClick={() => {
          commit(text);
          props.onClose();
        }}
      >
        Save
      </button>
    </div>
  );
}
