// The tips tour's cards and the rule for when the tour opens by itself.
import { SETTINGS_PREFIX, getSetting, setSetting, storedSettingKeys } from "../../common/settings";
import { compareVersions } from "./updater";

export type TipIcon =
  | "bulb"
  | "folder-open"
  | "clipboard-text"
  | "columns"
  | "file-export"
  | "bolt"
  | "sitemap"
  | "table"
  | "layout-list"
  | "timeline"
  | "mail"
  | "keyboard"
  | "refresh";

export type TipCard = {
  id: string;
  icon: TipIcon | string;
  title: string;
  body: string[];
  keys?: string[];
  /** A picture under /tips/; cards without one show their icon. */
  image?: string;
  imageAlt?: string;
};

export type ModifierLabels = { mod: string; alt: string };

export function modifierLabels(userAgent: string = typeof navigator === "undefined" ? "" : navigator.userAgent): ModifierLabels {
  return /mac/i.test(userAgent) ? { mod: "⌘", alt: "⌥" } : { mod: "Ctrl", alt: "Alt" };
}

/** The thirteen cards, in the order the tour shows them. */
export function tipCards({ mod, alt }: ModifierLabels = modifierLabels()): TipCard[] {
  return [
    {
      id: "welcome",
      icon: "bulb",
      title: "Welcome to Zudoze",
      body: [
        "Zudoze opens Markdown files where they already are, shows them as a real document while you type, and turns them into PDF or Word when you need to send them.",
        "Use Next to see what it can do. These tips are always one click away under the lightbulb on the left.",
      ],
      imageAlt: "The Zudoze window with a note open. The Tips lightbulb on the left is outlined.",
    },
    {
      id: "open",
      icon: "folder-open",
      title: "Open files where they are",
      body: [
        "Double-click a .md file to open it, or use the Open file button on the left. Nothing needs to be imported or moved first.",
        "To work across a whole project, use Open Folder: the sidebar then lists its files.",
      ],
      keys: [mod, "O"],
      imageAlt: "The Open file button on the left and the Open Folder button in the sidebar, outlined.",
    },
    {
      id: "paste",
      icon: "clipboard-text",
      title: "Paste straight from your AI chat",
      body: [
        "Copy an answer from ChatGPT, Claude or a web page and paste it here. Headings, lists, tables and links come across as clean Markdown.",
      ],
      keys: [mod, "V"],
      imageAlt: "A pasted answer shown as a heading, a numbered list and a table.",
    },
    {
      id: "views",
      icon: "columns",
      title: "Live, Source and Reading",
      body: [
        "Live shows the finished document as you type. Source shows the plain Markdown. Reading hides the editing marks for a clean read.",
        "Switch between them at the bottom right.",
      ],
      imageAlt: "The Live, Source and Reading buttons at the bottom right, outlined.",
    },
    {
      id: "export",
      icon: "file-export",
      title: "Send it as PDF or Word",
      body: [
        "Use the export button at the top left of the editor for a PDF or a Word file that anyone can open.",
        "To choose the fonts, go to Settings, then Export.",
      ],
      imageAlt: "The export button at the top left, open on Print, PDF, Word and Markdown.",
    },
    {
      id: "capture",
      icon: "bolt",
      title: "Capture from anywhere",
      body: [
        "Copy some text in any app and press the capture shortcut: it lands in a new note, without leaving the window you are in.",
        `${mod}+${alt}+L adds it to the end of the note you have open instead. Both shortcuts can be changed in Settings.`,
      ],
      keys: [mod, alt, "N"],
      imageAlt: "Settings, Quick Capture, with the two shortcuts outlined.",
    },
    {
      id: "diagrams",
      icon: "sitemap",
      title: "Diagrams that draw themselves",
      body: [
        "Write a Mermaid diagram in a ```mermaid block and it is drawn as you type.",
        "Click Zoom on a diagram, or double-click a picture, to see it full-window.",
      ],
      imageAlt: "A flowchart drawn from a mermaid block, with a Zoom button.",
    },
    {
      id: "tables",
      icon: "table",
      title: "Edit tables in place",
      body: [
        "Click into a table cell and type. The arrow keys move between cells, and a cell can hold line breaks and pictures.",
      ],
      imageAlt: "A table of names, roles and rooms shown as a real table.",
    },
    {
      id: "outline",
      icon: "layout-list",
      title: "Find your way in long documents",
      body: ["Open the Outline to see every heading, and click one to jump to it."],
      imageAlt: "The Outline panel listing the headings of a note. The Outline button is outlined.",
    },
    {
      id: "plan",
      icon: "timeline",
      title: "Plans and Gantt charts",
      body: [
        "A plan is a table of tasks in a .md file, with a Gantt chart beside it. Drag to change dates and set your team's holidays.",
        "The file stays plain Markdown, so it opens anywhere.",
      ],
      imageAlt: "A plan: the task table on the left and its Gantt chart on the right.",
    },
    {
      id: "email",
      icon: "mail",
      title: "Open email files",
      body: [
        "Open .eml and Outlook .msg files to read them safely: pictures from the web stay blocked until you press Show web image.",
        "Save the attachments, or press Convert to note to make a note you can edit.",
      ],
      imageAlt: "An email open in Zudoze, with its attachments listed. Show web image and Convert to note are outlined.",
    },
    {
      id: "shortcuts",
      icon: "keyboard",
      title: "A few shortcuts",
      body: [
        `${mod}+T new note, ${mod}+S save, ${mod}+F find, ${mod}+B bold, ${mod}+I italic.`,
        `${mod}+Shift+E shows or hides the sidebar, F11 goes full screen.`,
      ],
    },
    {
      id: "sync",
      icon: "refresh",
      title: "Sync your Knowledge Base (Beta)",
      body: [
        "Settings, then Sync, keeps your Knowledge Base the same on every device, through your own Google Drive or a folder you already sync. Your files never go through us.",
        "Sync covers the Knowledge Base only. Other files stay where you saved them.",
      ],
      imageAlt: "Settings, Sync, with the choice of Google Drive, a synced folder or Off outlined.",
    },
  ];
}

/** The card that announces what a version brought; empty in this release. */
export const NEW_TIPS_BY_VERSION: Readonly<Record<string, string>> = {};

const LAST_VERSION_KEY = "tips.lastVersion";

function scanForExistingUser(keys: () => string[]): boolean {
  return keys().some((k) => k.startsWith(SETTINGS_PREFIX) && !k.startsWith(`${SETTINGS_PREFIX}tips.`));
}

// Taken when the page loads, before the shell writes any setting of its own.
let existingUser: boolean | null = scanForExistingUser(storedSettingKeys);

/** Someone who used the app before: any setting but the tour's own, as the page loaded. */
export function isExistingUser(keys: () => string[] = storedSettingKeys): boolean {
  if (existingUser === null) existingUser = scanForExistingUser(keys);
  return existingUser;
}

export function resetExistingUserForTests(): void {
  existingUser = null;
}

function announcement(
  from: string,
  to: string,
  byVersion: Readonly<Record<string, string>>,
  cards: readonly TipCard[],
): string | null {
  let best: string | null = null;
  for (const v of Object.keys(byVersion)) {
    if (compareVersions(v, from) > 0 && compareVersions(v, to) <= 0 && (best === null || compareVersions(v, best) > 0)) {
      best = v;
    }
  }
  if (best === null) return null;
  const id = byVersion[best];
  return cards.some((c) => c.id === id) ? id : null;
}

/** Whether the tour opens by itself for this version, and at which card; records the version. */
export function tourStartForVersion(
  version: string,
  existing: boolean = isExistingUser(),
  byVersion: Readonly<Record<string, string>> = NEW_TIPS_BY_VERSION,
): string | null {
  const stored = getSetting(LAST_VERSION_KEY, "");
  setSetting(LAST_VERSION_KEY, version);
  const cards = tipCards();
  if (stored === version) return null;
  if (stored) return announcement(stored, version, byVersion, cards);
  return existing ? announcement("0", version, byVersion, cards) : "welcome";
}
