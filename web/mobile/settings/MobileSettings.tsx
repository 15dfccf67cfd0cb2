// The phone's "Settings" section: appearance, export fonts, Drive sync, the
// notes folder's trash and the version. Every change is stored at once.
import { useCallback, useEffect, useState, type ReactNode } from "react";
import { IconChevronRight } from "@tabler/icons-react";
import { loadCaptureSettings, saveCaptureSettings, type CaptureSettings } from "../../common/settings";
import { DOCX_STYLE_OPTIONS } from "../../export";
import { appVersion } from "../../host";
import { loadSyncSettings, MobileSyncSettings, saveSyncSettings } from "../../kb";
import { confirmAsk } from "../../ui/prompt";
import { deleteFromTrash, emptyTrash, listTrash, restoreFromTrash, type TrashItem } from "../files";
import { MobileTrashPage } from "./MobileTrashPage";
import {
  autoSyncChoices,
  chooseFontStack,
  chooseTheme,
  FONT_OPTIONS,
  presetPlaceholders,
  readFontStack,
  readTheme,
  THEME_OPTIONS,
  trashSummary,
  type FontChoice,
  type ThemeChoice,
} from "./settingsModel";
import { TextSizeControl } from "./TextSizeControl";

export type MobileSettingsProps = { notesRoot: string; kbRoot: string; onChanged(): void };

const NOT_UNDONE = "This can't be undone.";

function Group(p: { title: ReactNode; children: ReactNode }) {
  return (
    <section className="mobile-settings-group">
      <h2 className="mobile-settings-group-title">{p.title}</h2>
      {p.children}
    </section>
  );
}

function Row(p: { label: string; children: ReactNode }) {
  return (
    <label className="mobile-settings-row">
      <span className="mobile-settings-label">{p.label}</span>
      {p.children}
    </label>
  );
}

const Hint = (p: { children: ReactNode }) => <p className="mobile-settings-hint">{p.children}</p>;

/** The version, asked once; an answer after the section closed is dropped, a failure leaves "unknown". */
function useVersion(): string {
  const [version, setVersion] = useState("");
  useEffect(() => {
    let live = true;
    appVersion().then(
      (v) => live && typeof v === "string" && setVersion(v),
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, []);
  return version || "unknown";
}

/** The notes folder's trash and its actions; failures show only through the reloaded list. */
function useTrash(notesRoot: string, onChanged: () => void) {
  const [items, setItems] = useState<TrashItem[]>([]);
  const reload = useCallback(async () => {
    const list = notesRoot ? await listTrash(notesRoot) : [];
    setItems(list);
  }, [notesRoot]);
  useEffect(() => {
    void reload();
  }, [reload]);
  const attempt = async (op: () => Promise<void>) => {
    await op().catch(() => undefined);
    await reload();
  };
  return {
    items,
    restore: (item: TrashItem) =>
      attempt(async () => {
        await restoreFromTrash(notesRoot, item.trashedName);
        onChanged();
      }),
    remove: async (item: TrashItem) => {
      const yes = await confirmAsk({ title: `Permanently delete “${item.name}”?`, detail: NOT_UNDONE, confirmLabel: "Delete", danger: true });
      if (yes) await attempt(() => deleteFromTrash(notesRoot, item.trashedName));
    },
    empty: async () => {
      if (items.length === 0) return;
      const yes = await confirmAsk({
        title: `Permanently delete all ${items.length} item(s) in Trash?`,
        detail: NOT_UNDONE,
        confirmLabel: "Empty Trash",
        danger: true,
      });
      if (yes) await attempt(() => emptyTrash(notesRoot));
    },
  };
}

type ExportField = "docxFontLatin" | "docxFontComplex" | "docxFontEastAsian" | "pdfFontLatin" | "pdfFontThai" | "pdfFontMono";

export function MobileSettings(p: MobileSettingsProps) {
  const [theme, setTheme] = useState<ThemeChoice>(readTheme);
  const [font, setFont] = useState<FontChoice>(readFontStack);
  const [capture, setCapture] = useState<CaptureSettings>(loadCaptureSettings);
  const [autoSyncSecs, setAutoSyncSecs] = useState(() => loadSyncSettings().autoSyncSecs);
  const [showTrash, setShowTrash] = useState(false);
  const version = useVersion();
  const trash = useTrash(p.notesRoot, p.onChanged);

  // The whole record is read again for each change, so a field another view changed meanwhile is kept.
  const setCaptureField = <K extends keyof CaptureSettings>(field: K, value: CaptureSettings[K]) => {
    const next = { ...loadCaptureSettings(), [field]: value };
    saveCaptureSettings(next);
    setCapture(next);
  };
  const chooseInterval = (secs: number) => {
    saveSyncSettings({ ...loadSyncSettings(), autoSyncSecs: secs });
    setAutoSyncSecs(secs);
  };

  if (showTrash) {
    return (
      <MobileTrashPage
        items={trash.items}
        onBack={() => setShowTrash(false)}
        onRestore={(item) => void trash.restore(item)}
        onDelete={(item) => void trash.remove(item)}
        onEmpty={() => void trash.empty()}
      />
    );
  }

  const placeholders = presetPlaceholders(capture.docxStyle);
  const textField = (label: string, field: ExportField, placeholder: string) => (
    <Row label={label}>
      <input
        type="text"
        className="mobile-settings-input"
        value={capture[field]}
        placeholder={placeholder}
        autoCapitalize="off"
        autoCorrect="off"
        spellCheck={false}
        onChange={(e) => setCaptureField(field, e.target.value)}
      />
    </Row>
  );

  return (
    <div className="mobile-settings">
      <div className="mobile-topbar mobile-settings-bar">
        <h1 className="mobile-title-text mobile-settings-title">Settings</h1>
      </div>
      <div className="mobile-settings-body">
        <Group title="Appearance">
          <Row label="Theme">
            <select
              className="mobile-settings-select"
              value={theme}
              onChange={(e) => {
                const t = e.target.value as ThemeChoice;
                chooseTheme(t);
                setTheme(t);
              }}
            >
              {THEME_OPTIONS.map((o) => (
                <option key={o.value} value={o.value}>
                  {o.label}
                </option>
              ))}
            </select>
          </Row>
          <Row label="Font">
            <select
              className="mobile-settings-select"
              value={font}
              onChange={(e) => {
                const f = e.target.value as FontChoice;
                chooseFontStack(f);
                setFont(f);
              }}
            >
              {FONT_OPTIONS.map((o) => (
                <option key={o.value} value={o.value}>
                  {o.label}
                </option>
              ))}
            </select>
          </Row>
          <div className="mobile-settings-row">
            <span className="mobile-settings-label">Text size</span>
            <TextSizeControl />
          </div>
          <Hint>Editor text only. Pinch with two fingers in a note to zoom too.</Hint>
        </Group>

        <Group title="Export">
          <Row label="Word font">
            <select className="mobile-settings-select" value={capture.docxStyle} onChange={(e) => setCaptureField("docxStyle", e.target.value as CaptureSettings["docxStyle"])}>
              {DOCX_STYLE_OPTIONS.map((o) => (
                <option key={o.key} value={o.key}>
                  {o.label}
                </option>
              ))}
            </select>
          </Row>
          <Hint>Sets the text sizes and the fonts below.</Hint>
          {textField("Latin font", "docxFontLatin", placeholders.latin)}
          {textField("Thai / complex font", "docxFontComplex", placeholders.complex)}
          {textField("CJK font", "docxFontEastAsian", placeholders.eastAsian)}
          <Hint>Leave empty to use the preset's font. .docx stores only the name, so it has to be installed on whatever opens the file.</Hint>
          <h3 className="mobile-settings-subtitle">PDF fonts</h3>
          {textField("Main font", "pdfFontLatin", "system font")}
          {textField("Thai font", "pdfFontThai", "Tahoma")}
          {textField("Code font", "pdfFontMono", "Cascadia Code / Consolas")}
          <Hint>
            Named, not embedded, so any script the phone has comes out right. A Thai font in Main font will set the English text too, because Thai fonts
            include Latin letters.
          </Hint>
        </Group>

        <Group
          title={
            <>
              Google Drive sync <span className="beta-pill">Beta</span>
            </>
          }
        >
          <MobileSyncSettings kbRoot={p.kbRoot} onSynced={p.onChanged} />
          <Row label="Auto-sync at most every">
            <select className="mobile-settings-select" value={autoSyncSecs} onChange={(e) => chooseInterval(Number(e.target.value))}>
              {autoSyncChoices(autoSyncSecs).map((o) => (
                <option key={o.value} value={o.value}>
                  {o.label}
                </option>
              ))}
            </select>
          </Row>
        </Group>

        <Group title="Trash">
          <button type="button" className="mobile-settings-row mobile-settings-link" onClick={() => setShowTrash(true)}>
            <span className="mobile-settings-label">Trash</span>
            <span className="mobile-settings-value">{trashSummary(trash.items.length)}</span>
            <IconChevronRight size={18} stroke={1.8} aria-hidden="true" />
          </button>
          <Hint>Deleted files land here (kept on this device, not synced).</Hint>
        </Group>

        <Group title="About">
          <div className="mobile-settings-row">
            <span className="mobile-settings-label">Version</span>
            <span className="mobile-settings-value" data-testid="app-version">
              {version}
            </span>
          </div>
          <Hint>Quote this when you report a problem. It says which build you are on.</Hint>
        </Group>
      </div>
    </div>
  );
}
