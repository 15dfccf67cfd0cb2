// Settings, Plugins: the optional parts of the app, each a link to its page.
import { IconCalendarStats, IconBooks } from "@tabler/icons-react";
import type { SettingsPageContext } from "./dialogModel";

const PLUGINS = [
  {
    page: "kb" as const,
    icon: <IconBooks size={22} stroke={1.6} aria-hidden="true" />,
    name: "Knowledge Base",
    description: "A folder of notes you collect over time, with titles, tags and search. Can sync between your devices.",
  },
  {
    page: "plan" as const,
    icon: <IconCalendarStats size={22} stroke={1.6} aria-hidden="true" />,
    name: "Project Plan",
    description: "Gantt charts inside your notes. Set holidays and working days here.",
  },
];

export function PluginsPage({ ctx }: { ctx: SettingsPageContext }) {
  return (
    <section className="settings-section">
      <h3>Plugins</h3>
      <p className="settings-hint">Extra features for particular kinds of work. Each one has its own settings.</p>
      {PLUGINS.map((pl) => (
        <button type="button" key={pl.page} className="settings-plugin" onClick={() => ctx.navigate(pl.page)}>
          <span className="settings-plugin-icon">{pl.icon}</span>
          <span className="settings-plugin-text">
            <span className="settings-plugin-name">{pl.name}</span>
            <span className="settings-plugin-desc">{pl.description}</span>
          </span>
          <span className="settings-plugin-more">Settings ›</span>
        </button>
      ))}
    </section>
  );
}
