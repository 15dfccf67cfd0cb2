// Settings, Links: the links other programs use to send text into the app,
// shown ready to copy.
import { Toggle } from "../../ui/Toggle";
import type { SettingsPageContext } from "./dialogModel";

function LinkRow(p: { label: string; shown: string; copied: string; ctx: SettingsPageContext }) {
  return (
    <div className="settings-row">
      <span className="settings-label">{p.label}</span>
      <code className="settings-code">{p.shown}</code>
      <button type="button" className="hotkey-reset" onClick={() => p.ctx.copyText(p.copied)}>
        Copy
      </button>
    </div>
  );
}

export function LinksPage({ ctx }: { ctx: SettingsPageContext }) {
  const on = ctx.settings.urlSchemeEnabled;
  return (
    <section className="settings-section">
      <h3>Links from other apps</h3>
      <p className="settings-hint">
        Other apps can send text to Zudoze by opening a link that starts with <code className="settings-code">zudoze://</code>. Handy with
        AutoHotkey, Raycast, Shortcuts or a browser bookmark.
      </p>
      <div className="settings-card">
        <Toggle label="Let other apps send text to Zudoze" checked={on} onChange={(v) => ctx.setField("urlSchemeEnabled", v)} />
      </div>
      <fieldset className="settings-card settings-group" disabled={!on}>
        <div className="settings-card-title">The links</div>
        <LinkRow ctx={ctx} label="Start a new note" shown="zudoze://new?content=Hello" copied="zudoze://new?content=" />
        <LinkRow ctx={ctx} label="Add to the note you were last in" shown="zudoze://append?content=Hello" copied="zudoze://append?content=" />
        <p className="settings-hint">
          Put your text where <code className="settings-code">Hello</code> is. Spaces and symbols need encoding, so a space becomes{" "}
          <code className="settings-code">%20</code>. Most automation tools have a step that does this for you.
        </p>
        <p className="settings-hint">
          There is one more link that adds an entry to your Knowledge Base.{" "}
          <button type="button" className="settings-link" onClick={() => ctx.navigate("kb")}>
            See it →
          </button>
        </p>
      </fieldset>
      {!on && <p className="settings-hint">These links do nothing until you turn on the switch above.</p>}
    </section>
  );
}
