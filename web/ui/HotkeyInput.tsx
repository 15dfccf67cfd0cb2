// Records a global shortcut by letting the user press it.
import { useEffect, useRef, useState } from "react";
import { formatAccelerator, recordStep } from "./accelerator";

export function HotkeyInput(p: { value: string; defaultValue: string; onCapture(accelerator: string): void; disabled?: boolean; ariaLabel?: string }) {
  const [recording, setRecording] = useState(false);
  const onCapture = useRef(p.onCapture);
  onCapture.current = p.onCapture;

  useEffect(() => {
    if (!recording) return;
    // Capture phase on the window: the recorder sees every key before anything else.
    const onKey = (e: KeyboardEvent) => {
      e.preventDefault();
      e.stopPropagation();
      e.stopImmediatePropagation();
      const step = recordStep(e);
      if (step.kind === "stop") setRecording(false);
      else if (step.kind === "capture") {
        setRecording(false);
        onCapture.current(step.accelerator);
      }
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, [recording]);

  return (
    <span className="hotkey-input">
      <button
        type="button"
        className={`hotkey-button${recording ? " hotkey-recording" : ""}`}
        aria-label={p.ariaLabel}
        aria-pressed={recording}
        disabled={p.disabled}
        onClick={() => setRecording((r) => !r)}
      >
        {recording ? "Press keys…" : formatAccelerator(p.value)}
      </button>
      {p.value !== p.defaultValue && (
        <button type="button" className="hotkey-reset" title="Reset to default" disabled={p.disabled} onClick={() => p.onCapture(p.defaultValue)}>
          Reset
        </button>
      )}
    </span>
  );
}
