// The "Settings" section.
import { IconSettings } from "@tabler/icons-react";

export function SettingsSection(_p: { notesRoot: string; kbRoot: string; onChanged(): void }) {
  return (
    <section className="mobile-screen" aria-label="Settings">
      <header className="mobile-topbar">
        <IconSettings size={20} stroke={1.8} aria-hidden="true" />
        <h1 className="mobile-title-text">Settings</h1>
      </header>
    </section>
  );
}
