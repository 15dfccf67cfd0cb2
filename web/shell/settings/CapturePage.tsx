// Settings, Quick Capture: its shortcuts and how a capture is added to a note.
import { HotkeyInput } from "../../ui/HotkeyInput";
import { SearchSelect } from "../../ui/SearchSelect";
import { Toggle } from "../../ui/Toggle";
import { DEFAULT_CAPTURE_HOTKEYS, type CaptureFormat, type CaptureSeparator } from "../../common/settings";
import type { SettingsPageContext } from "./dialogModel";

/** What goes between the old and the new text when a capture is appended. */
export const CAPTURE_SEPARATOR_OPTIONS: readonly { value: CaptureSeparator; label: string }[] = [
  { value: "blank", label: "An empty line" },
  { value: "rule", label: "A dividing line (---)" },
  { value: "newline", label: "Just a new line" },
];

const FORMATS: readonly { value: CaptureFormat; label: string }[] = [
  { value: "md", label: "Markdown (.md)" },
  { value: "txt", label: "Plain text (.txt)" },
  { value: "html", label: "HTML (.html)" },
];

const IN_USE = "Another app already uses this shortcut. Choose a different one.";

export function CapturePage({ ctx, failed }: { ctx: SettingsPageContext; failed: readonly string[] }) {
  const { settings: s, setField } = ctx;
  const off = !s.enabled;
  return (
    <section className="settings-section">
      <h3>Quick Capture</h3>
      <p className="settings-hint">
        Copy text in any app, then press a shortcut to put it in Zudoze. You don’t have to switch to Zudoze first. Links from other apps follow
        the same settings.
      </p>
      <div className="settings-card">
        <Toggle label="Turn on the Quick Capture shortcuts" checked={s.enabled} onChange={(v) => setField("enabled", v)} />
      </div>
      <fieldset className="settings-card settings-group" disabled={off}>
        <div className="settings-card-title">Start a new note</div>
        <div className="settings-row">
          <span className="settings-label">Shortcut</span>
          <HotkeyInput
            ariaLabel="Shortcut for a new note"
            value={s.hotkeyNew}
            defaultValue={DEFAULT_CAPTURE_HOTKEYS.new}
            disabled={off}
            onCapture={(a) => setField("hotkeyNew", a)}
          />
        </div>
        {failed.includes("new") && <p className="settings-warn">{IN_USE}</p>}
        <div className="settings-row">
          <span className="settings-label">The new note is</span>
          <SearchSelect ariaLabel="The new note is" value={s.format} options={FORMATS} disabled={off} onChange={(v) => setField("format", v)} />
        </div>
        <Toggle label="Bring Zudoze to the front" checked={s.focusNew} disabled={off} onChange={(v) => setField("focusNew", v)} />
      </fieldset>
      <fieldset className="settings-card settings-group" disabled={off}>
        <div className="settings-card-title">Add to the note you were last in</div>
        <div className="settings-row">
          <span className="settings-label">Shortcut</span>
          <HotkeyInput
            ariaLabel="Shortcut for adding to the last note"
            value={s.hotkeyAppend}
            defaultValue={DEFAULT_CAPTURE_HOTKEYS.append}
            disabled={off}
            onCapture={(a) => setField("hotkeyAppend", a)}
          />
        </div>
        {failed.includes("append") && <p className="settings-warn">{IN_USE}</p>}
        <div className="settings-row">
          <span className="settings-label">Between the old and new text</span>
          <SearchSelect
            ariaLabel="Between the old and new text"
            value={s.separator}
            options={CAPTURE_SEPARATOR_OPTIONS}
            disabled={off}
            onChange={(v) => setField("separator", v)}
          />
        </div>
        <Toggle label="Bring Zudoze to the front" checked={s.focusAppend} disabled={off} onChange={(v) => setField("focusAppend", v)} />
        <p className="settings-hint">Leave this off to keep working where you are. The text is added without Zudoze popping up.</p>
      </fieldset>
    </section>
  );
}
