// The sections at the bottom of the list screens.
import { IconBooks, IconFolder, IconSettings } from "@tabler/icons-react";

export type Section = "files" | "kb" | "settings";

const TABS = [
  { id: "files", label: "Files", Icon: IconFolder },
  { id: "kb", label: "KB", Icon: IconBooks },
  { id: "settings", label: "Settings", Icon: IconSettings },
] as const;

export function TabBar(p: { section: Section; onSection(s: Section): void }) {
  return (
    <nav className="mobile-tabbar" aria-label="Sections">
      {TABS.map(({ id, label, Icon }) => (
        <button
          key={id}
          type="button"
          className="mobile-tab"
          aria-current={p.section === id ? "page" : undefined}
          onClick={() => p.onSection(id)}
        >
          <Icon size={22} stroke={1.8} aria-hidden="true" />
          <span>{label}</span>
        </button>
      ))}
    </nav>
  );
}
