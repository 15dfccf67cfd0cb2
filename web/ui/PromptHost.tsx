// Where the page's questions show: the one open request of ./prompt.ts as a
// modal dialog (a yes-or-no, a text, a password, a choice from a list).
import { useEffect, useRef, useState, type FormEvent } from "react";
import { requestFocus } from "./focusOwner";
import {
  cancelPrompt,
  canConfirm,
  initialChoice,
  setPromptReceiver,
  toggleChoice,
  type OpenPrompt,
} from "./prompt";

/** Shows the open prompt request; mounted once by the shell. */
export function PromptHost() {
  const [open, setOpen] = useState<OpenPrompt | null>(null);
  const [text, setText] = useState("");
  const [ticked, setTicked] = useState<string[]>([]);
  const [error, setError] = useState("");
  const [checking, setChecking] = useState(false);
  const openRef = useRef<OpenPrompt | null>(null);
  const inputRef = useRef<HTMLInputElement>(null);
  const confirmRef = useRef<HTMLButtonElement>(null);
  const boxRef = useRef<HTMLDivElement>(null);

  useEffect(() => {
    const unregister = setPromptReceiver((p) => {
      // A newer request takes the screen; the one it displaces is answered
      // as cancelled so its caller never waits forever.
      if (openRef.current) cancelPrompt(openRef.current);
      openRef.current = p;
      setText(p.kind === "text" ? (p.request.value ?? "") : "");
      setTicked(p.kind === "choice" ? initialChoice(p.request.items) : []);
      setError("");
      setChecking(false);
      setOpen(p);
    });
    return () => {
      unregister();
      if (openRef.current) cancelPrompt(openRef.current);
      openRef.current = null;
    };
  }, []);

  const finish = (p: OpenPrompt, submit: boolean) => {
    if (openRef.current !== p) return;
    openRef.current = null;
    setOpen(null);
    if (!submit) {
      cancelPrompt(p);
      return;
    }
    if (p.kind === "text") p.answer(text.trim() !== "" ? text : null);
    else if (p.kind === "confirm") p.answer(true);
    else p.answer(ticked.length > 0 ? ticked : null);
  };

  useEffect(() => {
    if (!open) return;
    if (open.kind === "text") {
      inputRef.current?.focus();
      const to = open.request.selectTo;
      if (to === undefined) inputRef.current?.select();
      else inputRef.current?.setSelectionRange(0, to);
    } else {
      confirmRef.current?.focus();
    }
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape") {
        e.preventDefault();
        finish(open, false);
      }
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [open]);

  if (!open) return null;

  // A prompt with a check stays open until its answer passes (or it is cancelled).
  const submit = (p: OpenPrompt) => {
    const check = p.kind === "text" ? p.request.check : undefined;
    if (!check || text.trim() === "") return finish(p, true);
    if (checking) return;
    setChecking(true);
    setError("");
    void check(text)
      .catch((e: unknown) => (e instanceof Error ? e.message : String(e)))
      .then((message) => {
        if (openRef.current !== p) return;
        setChecking(false);
        if (!message) return finish(p, true);
        setError(message);
        requestFocus({
          run: () => {
            inputRef.current?.focus();
            inputRef.current?.select();
          },
          target: () => inputRef.current,
        });
      });
  };
  const onSubmit = (e: FormEvent) => {
    e.preventDefault();
    submit(open);
  };
  const r = open.request;
  const confirmLabel = r.confirmLabel ?? (open.kind === "text" ? "OK" : "Confirm");
  const danger = open.kind === "confirm" && open.request.danger;

  return (
    <div
      className="dialog-backdrop"
      onMouseDown={(e) => {
        if (boxRef.current && !boxRef.current.contains(e.target as Node)) finish(open, false);
      }}
    >
      <div className="dialog prompt-dialog" role="dialog" aria-modal="true" aria-label={r.title} ref={boxRef}>
        <form
          onSubmit={onSubmit}
          onKeyDown={(e) => {
            // Enter answers even while the confirm button is disabled (an
            // empty prompt or choice then answers null), which the browser's
            // own implicit submission would not do.
            const target = e.target as HTMLElement;
            if (e.key === "Enter" && !e.nativeEvent.isComposing && target.tagName !== "BUTTON") {
              e.preventDefault();
              submit(open);
            }
          }}
        >
          <div className="dialog-title">{r.title}</div>
          {r.detail && <p className="prompt-detail">{r.detail}</p>}
          {open.kind === "text" && (
            <input
              id="zudoze-prompt-input"
              ref={inputRef}
              type={open.request.password ? "password" : "text"}
              value={text}
              spellCheck={false}
              autoComplete={open.request.password ? "current-password" : "off"}
              aria-invalid={error !== "" || undefined}
              aria-describedby={error ? "zudoze-prompt-error" : undefined}
              onChange={(e) => setText(e.target.value)}
            />
          )}
          {error && (
            <p id="zudoze-prompt-error" className="prompt-error" role="alert">
              {error}
            </p>
          )}
          {open.kind === "choice" && (
            <div className="prompt-items">
              {open.request.items.map((item) => (
                <label key={item.id} className="prompt-item">
                  <input
                    type="checkbox"
                    checked={ticked.includes(item.id)}
                    onChange={() => setTicked((t) => toggleChoice(t, item.id))}
                  />
                  <span>
                    {item.label}
                    {item.note && <small className="prompt-item-note">{item.note}</small>}
                  </span>
                </label>
              ))}
            </div>
          )}
          <div className="dialog-actions">
            <button type="button" onClick={() => finish(open, false)}>
              Cancel
            </button>
            <button
              type="submit"
              ref={confirmRef}
              className={danger ? "btn-danger" : "btn-primary"}
              disabled={checking || !canConfirm(open, text, ticked)}
            >
              {confirmLabel}
            </button>
          </div>
        </form>
      </div>
    </div>
  );
}
