// Settings, Appearance: theme, font and how tabs are laid out.
import { SearchSelect } from "../../ui/SearchSelect";
import { TAB_MAX_ROWS_RANGE, type TabLayout } from "../../common/settings";
import { THEME_DOT_COLORS, THEME_NAMES, THEMES, type FontStack, type ThemeId } from "../theme";
import { tabRowsFromInput } from "./dialogModel";
import type { SettingsPageContext } from "./dialogModel";

const THEME_NOTES: Record<ThemeId, string> = {
  clean: "Neutral light",
  warm: "Paper-like",
  nord: "Cool dark",
  solarized: "Muted dark",
};

const FONT_CHOICES: readonly { id: FontStack; label: string; note: string }[] = [
  { id: "system", label: "System", note: "Your computer's own font, usually the best for Thai" },
  { id: "inter", label: "Inter", note: "Clean and modern" },
  { id: "noto", label: "Noto Serif", note: "Serif, for long reading" },
];

const TAB_LAYOUTS = [
  { value: "single" as TabLayout, label: "Keep one row and scroll" },
  { value: "multi" as TabLayout, label: "Wrap onto more rows" },
];

export function AppearancePage(p: {
  ctx: SettingsPageContext;
  theme: ThemeId;
  onThemeChange(theme: ThemeId): void;
  fontStack: FontStack;
  onFontStackChange(font: FontStack): void;
}) {
  const { settings, setField } = p.ctx;
  return (
    <section className="settings-section">
      <h3>Appearance</h3>
      <p className="settings-hint">How Zudoze looks. You can also switch the theme and font from the status bar at the bottom of the window.</p>
      <div className="settings-card">
        <div className="settings-card-title">Theme</div>
        <div className="settings-choices">
          {THEMES.map((id) => (
            <button
              type="button"
              key={id}
              className={id === p.theme ? "settings-choice active" : "settings-choice"}
              aria-pressed={id === p.theme}
              onClick={() => p.onThemeChange(id)}
            >
              <span className="settings-dot" style={{ background: THEME_DOT_COLORS[id] }} />
              <span className="settings-choice-label">{THEME_NAMES[id]}</span>
              <span className="settings-choice-note">{THEME_NOTES[id]}</span>
            </button>
          ))}
        </div>
      </div>
      <div className="settings-card">
        <div className="settings-card-title">Font</div>
        <div className="settings-choices">
          {FONT_CHOICES.map((f) => (
            <button
              type="button"
              key={f.id}
              className={f.id === p.fontStack ? "settings-choice active" : "settings-choice"}
              aria-pressed={f.id === p.fontStack}
              onClick={() => p.onFontStackChange(f.id)}
            >
              <span className="settings-choice-label">{f.label}</span>
              <span className="settings-choice-note">{f.note}</span>
            </button>
          ))}
        </div>
        <p className="settings-hint">
          Used for the menus and for your notes. Fonts for PDF and Word files are set in{" "}
          <button type="button" className="settings-link" onClick={() => p.ctx.navigate("export")}>
            Export
          </button>
        </p>
      </div>
      <div className="settings-card">
        <div className="settings-card-title">Tabs</div>
        <div className="settings-row">
          <span className="settings-label">When there are many tabs</span>
          <SearchSelect
            ariaLabel="When there are many tabs"
            value={settings.tabLayout}
            options={TAB_LAYOUTS}
            onChange={(v) => setField("tabLayout", v)}
          />
        </div>
        <fieldset className="settings-group" disabled={settings.tabLayout !== "multi"}>
          <div className="settings-row">
            <span className="settings-label">Up to</span>
            <input
              type="number"
              className="settings-number"
              aria-label="Up to"
              min={TAB_MAX_ROWS_RANGE.min}
              max={TAB_MAX_ROWS_RANGE.max}
              step={1}
              value={settings.tabMaxRows}
              onChange={(e) => {
                const n = tabRowsFromInput(e.target.value, TAB_MAX_ROWS_RANGE);
                if (n !== null) setField("tabMaxRows", n);
              }}
            />
            <span className="settings-unit">rows, then scroll</span>
          </div>
        </fieldset>
        <p className="settings-hint">Pinned tabs always come first.</p>
      </div>
    </section>
  );
}
