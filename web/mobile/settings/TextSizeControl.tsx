// The editor text size as a percentage, with smaller, larger and reset. The
// editor's own store keeps the size in range and tells every open editor.
import { useSyncExternalStore } from "react";
import { DEFAULT_EDITOR_FONT_SIZE, getEditorFontSize, onEditorFontSizeChange, setEditorFontSize } from "../../editor";
import { textSizePercent } from "./settingsModel";

export function TextSizeControl() {
  const size = useSyncExternalStore(onEditorFontSizeChange, getEditorFontSize);
  return (
    <div className="mobile-textsize">
      <button type="button" className="mobile-settings-btn" aria-label="Smaller text" onClick={() => setEditorFontSize(size - 1)}>
        A−
      </button>
      <span className="mobile-textsize-value" aria-live="polite">
        {textSizePercent(size)}
      </span>
      <button type="button" className="mobile-settings-btn" aria-label="Larger text" onClick={() => setEditorFontSize(size + 1)}>
        A+
      </button>
      <button
        type="button"
        className="mobile-settings-btn"
        aria-label="Reset text size"
        disabled={size === DEFAULT_EDITOR_FONT_SIZE}
        onClick={() => setEditorFontSize(DEFAULT_EDITOR_FONT_SIZE)}
      >
        Reset
      </button>
    </div>
  );
}
