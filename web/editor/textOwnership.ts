/**
 * The editor and its host both hold the note's text: the editor reports every
 * change, the host hands the text back on its next render. A render that carries
 * a slightly older text (a report still on its way, a stale copy) must not undo
 * the newest typing, so the editor remembers the texts it has recently held and
 * treats the host's text as news only when it is none of them.
 */
export class RecentTexts {
  private items: string[] = [];
  constructor(
    private readonly maxItems = 8,
    private readonly maxChars = 16_000_000,
  ) {}

  remember(text: string): void {
    if (this.items.length > 0 && this.items[this.items.length - 1] === text) return;
    this.items.push(text);
    let chars = this.items.reduce((n, t) => n + t.length, 0);
    while (this.items.length > 2 && (this.items.length > this.maxItems || chars > this.maxChars)) {
      chars -= this.items.shift()!.length;
    }
  }

  has(text: string): boolean {
    // Newest first: the usual echo is the last report.
    for (let i = this.items.length - 1; i >= 0; i--) if (this.items[i] === text) return true;
    return false;
  }

  clear(): void {
    this.items = [];
  }
}

export interface HostTextCheck {
  incoming: string;
  current: string;
  /** The editor has the keyboard focus: while it does, the text is the editor's. */
  focused: boolean;
  /** The host asked for a reload (the file was read again from disk). */
  reloadRequested: boolean;
  recent: RecentTexts;
}

/** Whether the host's text should replace the editor's document. */
export function shouldTakeHostText(c: HostTextCheck): boolean {
  if (c.incoming === c.current) return false;
  if (c.reloadRequested) return true;
  if (c.recent.has(c.incoming)) return false;
  return !c.focused;
}
