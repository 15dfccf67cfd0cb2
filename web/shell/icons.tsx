// The shell's icons: SVG from the app's icon set, so they draw the same on a
// machine without an emoji font.
import {
  IconBooks,
  IconBraces,
  IconCalendar,
  IconFile,
  IconFileText,
  IconFolder,
  IconMarkdown,
  IconPin,
  type Icon,
} from "@tabler/icons-react";

const SMALL = { size: 15, stroke: 1.8, "aria-hidden": true } as const;

const FILE_TYPE_ICONS: Record<string, Icon> = { md: IconMarkdown, txt: IconFileText, json: IconBraces };

export function FileTypeIcon({ ext }: { ext: string }) {
  const I = FILE_TYPE_ICONS[ext] ?? IconFile;
  return <I {...SMALL} className="shell-icon" />;
}

/** The icon of a file by its name (its extension decides). */
export function FileIcon({ name }: { name: string }) {
  const dot = name.lastIndexOf(".");
  return <FileTypeIcon ext={dot > 0 ? name.slice(dot + 1).toLowerCase() : ""} />;
}

export const FolderIcon = () => <IconFolder {...SMALL} className="shell-icon" />;
export const PinIcon = () => <IconPin {...SMALL} className="shell-icon" />;
export const PlanIcon = () => <IconCalendar {...SMALL} className="shell-icon" />;
export const KbIcon = () => <IconBooks {...SMALL} className="shell-icon" />;
