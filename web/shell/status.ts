// The status bar's message and backup chip, as plain logic.
import type { AutoBackupState } from "../kb";

export const READY = "Ready";
export const STATUS_RESET_MS = 3000;

/**
 * Holds the status message: any text but "Ready" returns to "Ready" 3 s after
 * it was set; a different text starts the wait anew, the same text does not.
 */
export class StatusMessage {
  private text = READY;
  private timer: ReturnType<typeof setTimeout> | null = null;

  constructor(
    private readonly onChange: (text: string) => void,
    private readonly delayMs = STATUS_RESET_MS,
  ) {}

  get current(): string {
    return this.text;
  }

  set(text: string): void {
    if (text === this.text) return;
    this.text = text;
    if (this.timer) clearTimeout(this.timer);
    this.timer = null;
    if (text !== READY) {
      this.timer = setTimeout(() => {
        this.timer = null;
        this.text = READY;
        this.onChange(READY);
      }, this.delayMs);
    }
    this.onChange(text);
  }

  dispose(): void {
    if (this.timer) clearTimeout(this.timer);
    this.timer = null;
  }
}

export type AutoBackupStatus = {
  state: AutoBackupState;
  /** Epoch ms of the last automatic backup, when known. */
  lastAt: number | null;
  /** The failure text while the state is "error". */
  error?: string | null;
};

export type BackupChip = {
  text: string;
  tooltip: string | null;
  spinner: boolean;
  /** The error chip is a button that opens the error dialog. */
  clickable: boolean;
};

function two(n: number): string {
  return String(n).padStart(2, "0");
}

/** "HH:MM" for today, else "M/D" (local time). */
export function backupTimeText(at: number, now: number): string {
  const a = new Date(at);
  const n = new Date(now);
  const today = a.getFullYear() === n.getFullYear() && a.getMonth() === n.getMonth() && a.getDate() === n.getDate();
  return today ? `${two(a.getHours())}:${two(a.getMinutes())}` : `${a.getMonth() + 1}/${a.getDate()}`;
}

/** What the chip shows, or null when it is hidden. */
export function backupChip(status: AutoBackupStatus, autoBackupEnabled: boolean, now: number): BackupChip | null {
  const known = status.lastAt != null;
  const tooltip = known ? "Last auto-backup" : null;
  switch (status.state) {
    case "running":
      return { text: " Backing up…", tooltip, spinner: true, clickable: false };
    case "done":
      return { text: "✓ Backed up", tooltip, spinner: false, clickable: false };
    case "error":
      return { text: "⚠ Backup failed", tooltip: "Auto-backup failed. Click for details", spinner: false, clickable: true };
    default:
      if (!autoBackupEnabled || status.lastAt == null) return null;
      return { text: `☁ Backed up ${backupTimeText(status.lastAt, now)}`, tooltip, spinner: false, clickable: false };
  }
}
