// Settings, Paste: what pasting web text and pictures does.
import { Toggle } from "../../ui/Toggle";
import type { SettingsPageContext } from "./dialogModel";

export function PastePage({ ctx }: { ctx: SettingsPageContext }) {
  const s = ctx.settings;
  return (
    <section className="settings-section">
      <h3>Paste</h3>
      <p className="settings-hint">What happens when you paste into a note.</p>
      <div className="settings-card">
        <div className="settings-card-title">Text from web pages and chats</div>
        <Toggle label="Turn it into Markdown" checked={s.pasteWebAsMarkdown} onChange={(v) => ctx.setField("pasteWebAsMarkdown", v)} />
        <p className="settings-hint">
          Headings, lists, tables and links come across as Markdown, and pictures in it are saved next to your note once the note is saved.
          Turn this off to paste plain text instead.
        </p>
      </div>
      <div className="settings-card">
        <div className="settings-card-title">Pictures</div>
        <p className="settings-hint">
          <b>In a saved note:</b> the picture is saved in an <code className="settings-code">assets</code> folder next to the file, and the note
          links to it.
        </p>
        <p className="settings-hint">
          <b>In a note you have not saved yet:</b> the picture is kept inside the note, and moves to the{" "}
          <code className="settings-code">assets</code> folder when you save.
        </p>
      </div>
      <div className="settings-card">
        <div className="settings-card-title">Pictures in HTML files</div>
        <p className="settings-hint">An HTML file keeps its pictures inside itself, so it shows them wherever it goes.</p>
        <div className="settings-row">
          <span className="settings-label">Largest picture</span>
          <input
            type="number"
            className="settings-number"
            aria-label="Largest picture"
            min={0.1}
            step={0.5}
            defaultValue={s.htmlImageMaxMB}
            onChange={(e) => {
              const n = Number(e.target.value);
              if (e.target.value.trim() !== "" && Number.isFinite(n) && n > 0) ctx.setField("htmlImageMaxMB", n);
            }}
          />
          <span className="settings-unit">MB</span>
        </div>
        <p className="settings-hint">A bigger picture is left out, and Zudoze tells you so. Raise this if you paste large screenshots into HTML.</p>
      </div>
    </section>
  );
}
