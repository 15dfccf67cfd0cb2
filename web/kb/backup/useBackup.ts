// Configuration backups in the desktop window: saving one by hand, restoring one
// part by part (always after the user has seen what will change), the daily
// automatic backup with its status chip, and its password, which the native
// side keeps in the user's secret store.
import { useCallback, useEffect, useRef, useState } from "react";
import { appVersion, cmd, messageDialog, openDialog, saveDialog, type BackupInfo } from "../../host";
import {
  applyBackupPrefs,
  AUTO_BACKUP_INTERVAL_MS,
  autoBackupDue,
  backupSealing,
  backupFileName,
  buildBackupManifest,
  changedSettings,
  chooserDetail,
  collectBackupPrefs,
  isConfigBackupManifest,
  isEncryptedEnvelope,
  isJsonBackupPath,
  joinFolder,
  localDateKey,
  restoredSession,
  type AutoBackupState,
  type BackupFile,
  type BackupScope,
  type ConfigBackupManifest,
  type RestoreSummary,
  type BackupTab,
  type BackupVault,
  type SessionLike,
} from "./backupModel";
import { failureMessage, pathIsDir, statFile } from "../../files";
import { chooseItems, confirmAsk, promptText } from "../../ui/prompt";
import { getSetting, removeRaw, readRaw, setSetting, SETTINGS_PREFIX, type CaptureSettings } from "../../common/settings";

/** What a backup takes from the window it runs in: its tabs and sidebar folders. */
export interface BackupSession {
  /** The session as it stands now, for a full backup. */
  current(): SessionLike<BackupTab, BackupVault>;
  /** How many tabs are open now. */
  openTabs(): number;
  /** Writes a restored session for the next start. */
  save(session: SessionLike<BackupTab, BackupVault>): Promise<void>;
}

const PASSWORD_PROMPT = "This backup has a password. Enter it to open the backup:";
const BACKUP_PASSWORD_PROMPT = "Password to protect this backup:";
const OLD_PASSPHRASE_KEY = `${SETTINGS_PREFIX}autobackup.passphrase`;

const showError = (message: string) => void messageDialog(message, { title: "Export failed", kind: "error" }).catch(() => undefined);

function lastAtSetting(): number | null {
  const n = Number(getSetting("autobackup.lastAt", ""));
  return Number.isFinite(n) && n > 0 ? n : null;
}

export function useBackup(
  o: {
    session: BackupSession;
    settings: CaptureSettings;
    kbRoot: string;
    shellReady: boolean;
    setStatus(text: string): void;
    /** A restored Knowledge Base folder that becomes the Knowledge Base at once. */
    adoptKbRoot(folder: string): void;
    /** Stops the shell's own session saving after a restore wrote one. */
    suspendSession(): void;
  },
) {
  const opts = useRef(o);
  opts.current = o;
  const [passphrase, setPassphraseState] = useState("");
  const passphraseRef = useRef("");
  const [passphraseReady, setPassphraseReady] = useState(false);
  const [status, setAutoStatus] = useState<AutoBackupState>("idle");
  const [error, setError] = useState<string | null>(null);
  const [lastAt, setLastAt] = useState<number | null>(lastAtSetting);
  const [summary, setSummary] = useState<RestoreSummary | null>(null);
  // A failure the Backup page shows in the settings dialog itself: the status
  // line sits dimmed behind the dialog and clears in seconds. It stays until
  // the user acts again or dismisses it.
  const [notice, setNotice] = useState<string | null>(null);
  const running = useRef<Promise<boolean> | null>(null);

  // Why the password could not be read (a locked keyring), until it could.
  const passphraseFailure = useRef<string | null>(null);

  // The password comes from the native side once at start; an old plain copy
  // in page storage is handed over and removed once the native side has it.
  useEffect(() => {
    let live = true;
    void (async () => {
      const old = readRaw(OLD_PASSPHRASE_KEY);
      let value = "";
      try {
        value = await cmd.autobackupSecretGet();
      } catch (err) {
        passphraseFailure.current = failureMessage(err, "Could not read the backup password");
        opts.current.setStatus(passphraseFailure.current);
      }
      if (old !== null && passphraseFailure.current === null) {
        const handedOver = old && !value ? await cmd.autobackupSecretSet({ passphrase: old }).then(() => true, () => false) : true;
        if (handedOver) {
          if (old && !value) value = old;
          removeRaw(OLD_PASSPHRASE_KEY);
        }
      }
      if (!live) return;
      passphraseRef.current = value;
      setPassphraseState(value);
      setPassphraseReady(true);
    })();
    return () => {
      live = false;
    };
  }, []);

  const setPassphrase = useCallback((value: string) => {
    if (value === passphraseRef.current) return;
    passphraseRef.current = value;
    setPassphraseState(value);
    void cmd.autobackupSecretSet({ passphrase: value }).then(
      () => {
        passphraseFailure.current = null;
        setNotice(null);
      },
      (err) => {
        const message = failureMessage(err, "Could not keep the backup password");
        setNotice(`The password was not kept: ${message}`);
        opts.current.setStatus(message);
      },
    );
  }, []);

  // A password that could not be read at start is asked for again before a
  // protected backup, so a locked keyring never leads to an unprotected one.
  const currentPassphrase = useCallback(async (): Promise<string> => {
    if (passphraseFailure.current === null) return passphraseRef.current;
    const value = await cmd.autobackupSecretGet();
    passphraseFailure.current = null;
    passphraseRef.current = value;
    setPassphraseState(value);
    return value;
  }, []);

  const manifest = useCallback(async (scope: BackupScope): Promise<ConfigBackupManifest> => {
    const version = await appVersion().catch(() => "");
    return buildBackupManifest(scope, new Date(), typeof version === "string" ? version : "", collectBackupPrefs(), opts.current.session.current());
  }, []);

  const exportConfig = useCallback(
    async (scope: BackupScope, password: string | undefined, includeKb: boolean) => {
      const { setStatus } = opts.current;
      const m = await manifest(scope);
      const encrypted = !!password;
      const path = await saveDialog({
        defaultPath: backupFileName(new Date(), encrypted),
        filters: [encrypted ? { name: "Zudoze backup", extensions: ["zudoze"] } : { name: "Zip", extensions: ["zip"] }],
      }).catch(() => null);
      if (!path) return setStatus("Backup cancelled");
      setStatus("Saving backup…");
      try {
        const kbRoot = includeKb && opts.current.kbRoot ? opts.current.kbRoot : null;
        const r = (await cmd.backupWrite({ target: path, manifest: JSON.stringify(m, null, 2), kbRoot, password: password ?? null, keep: null }));
        setStatus(r.kbFiles > 0 ? `Backup saved, with ${r.kbFiles} Knowledge Base files` : "Backup saved");
      } catch (err) {
        showError(failureMessage(err, "Backup failed"));
        setStatus("Backup failed");
      }
    },
    [manifest],
  );

  /** Restores the parts the user ticks, after showing what each one changes. */
  const restoreChosenParts = useCallback(
    async (m: ConfigBackupManifest, kbFiles: number, restoreKb: (folder: string) => Promise<number>): Promise<boolean> => {
      const { setStatus } = opts.current;
      const changed = changedSettings(m.prefs);
      const openNow = opts.current.session.openTabs();
      const items = [
        {
          id: "settings",
          label: "Settings",
          note: changed.length === 0 ? "Same as your settings now." : `Changes ${changed.length} of your settings: ${changed.slice(0, 6).map((k) => k.slice(SETTINGS_PREFIX.length)).join(", ")}${changed.length > 6 ? ", …" : ""}.`,
          checked: true,
        },
      ];
      if (m.session)
        items.push({
          id: "session",
          label: "Open tabs and unsaved notes",
          note: `Takes the place of the tabs you have open now. ${m.session.tabs?.length ?? 0} tabs in the backup, ${openNow} open now.`,
          checked: true,
        });
      if (kbFiles > 0) items.push({ id: "kb", label: `Knowledge Base, ${kbFiles} files`, note: "Goes into an empty folder you choose next.", checked: true });
      const chosen = await chooseItems({ title: "What do you want to restore?", detail: chooserDetail(m), items, confirmLabel: "Restore" });
      if (!chosen || chosen.length === 0) {
        setStatus("Restore cancelled");
        return false;
      }
      const result: RestoreSummary = { scope: m.scope, settings: false, session: false, prefs: 0, vaultsKept: 0, vaultsMissing: 0, tabsKept: 0, tabsMissing: 0, unsaved: 0 };
      if (chosen.includes("kb")) {
        const picked = await openDialog({ directory: true, multiple: false, title: "Choose an empty folder for the Knowledge Base" }).catch(() => null);
        const folder = Array.isArray(picked) ? picked[0] : picked;
        if (!folder) {
          setStatus("Restore cancelled");
          return false;
        }
        setStatus("Restoring the Knowledge Base…");
        const files = await restoreKb(folder);
        const adopted = await confirmAsk({ title: `Restored ${files} Knowledge Base files`, detail: `Use ${folder} as your Knowledge Base from now on?`, confirmLabel: "Use it" });
        result.kb = { files, folder, adopted };
      }
      if (chosen.includes("settings")) {
        result.settings = true;
        result.prefs = applyBackupPrefs(m.prefs);
      }
      if (chosen.includes("session") && m.session) {
        const { session: restored, counts } = await restoredSession(m.session, pathIsDir, async (p) => (await statFile(p).catch(() => null)) !== null);
        Object.assign(result, counts);
        result.session = true;
        opts.current.suspendSession();
        await opts.current.session.save(restored);
      }
      if (result.kb?.adopted) {
        if (result.settings) setSetting("kb.root", result.kb.folder);
        else opts.current.adoptKbRoot(result.kb.folder);
      }
      setSummary(result);
      return true;
    },
    [],
  );

  // The prompt tries each password itself: a wrong one leaves it open with the reason in it.
  const askPassword = (check: (password: string) => Promise<string | null>) =>
    promptText({ title: PASSWORD_PROMPT, password: true, confirmLabel: "Open", check });

  const restoreFromJsonText = useCallback(
    async (text: string): Promise<boolean> => {
      const { setStatus } = opts.current;
      let value: unknown;
      try {
        value = JSON.parse(text);
      } catch {
        setStatus("This is not a Zudoze backup");
        return false;
      }
      if (isEncryptedEnvelope(value)) {
        const envelope = value;
        let opened: unknown = null;
        const password = await askPassword(async (pw) => {
          try {
            opened = JSON.parse(await cmd.backupDecrypt({ envelope, password: pw }));
            return null;
          } catch {
            return "Wrong password, or the backup file has been altered";
          }
        });
        if (!password) {
          setStatus("Restore cancelled");
          return false;
        }
        value = opened;
      }
      if (!isConfigBackupManifest(value)) {
        setStatus("This is not a Zudoze backup");
        return false;
      }
      return restoreChosenParts(value, 0, async () => 0);
    },
    [restoreChosenParts],
  );

  const restoreFromPath = useCallback(
    async (path: string) => {
      const { setStatus } = opts.current;
      try {
        if (isJsonBackupPath(path)) {
          await restoreFromJsonText(await cmd.readTextFile({ path }));
          return;
        }
        let password: string | null = null;
        let answer: BackupInfo;
        try {
          answer = await cmd.backupRead({ path, password: null });
        } catch (err) {
          if (failureMessage(err, "") !== "PASSWORD_NEEDED") throw err;
          let opened: typeof answer | null = null;
          password = await askPassword(async (pw) => {
            setStatus("Opening the backup…");
            try {
              opened = await cmd.backupRead({ path, password: pw });
              return null;
            } catch (e) {
              const message = failureMessage(e, "Restore failed");
              setStatus(message);
              return message;
            }
          });
          if (!password || !opened) return setStatus("Restore cancelled");
          answer = opened;
        }
        let m: unknown = null;
        try {
          m = JSON.parse(answer.manifest);
        } catch {
          m = null;
        }
        if (!isConfigBackupManifest(m)) return setStatus("This is not a Zudoze backup");
        await restoreChosenParts(m, answer.kbFiles, (target) => cmd.backupRestoreKb({ path, password, target }));
      } catch (err) {
        showError(failureMessage(err, "Restore failed"));
        setStatus("Restore failed");
      }
    },
    [restoreChosenParts, restoreFromJsonText],
  );

  const importConfig = useCallback(async () => {
    const picked = await openDialog({ multiple: false, filters: [{ name: "Zudoze backup", extensions: ["zip", "zudoze", "json"] }] }).catch(() => null);
    const path = Array.isArray(picked) ? picked[0] : picked;
    if (path) await restoreFromPath(path);
  }, [restoreFromPath]);

  const runAutoBackup = useCallback(
    async (force: boolean): Promise<boolean> => {
      const s = opts.current.settings;
      const now = new Date();
      const today = localDateKey(now);
      if (!autoBackupDue({ enabled: s.autoBackupEnabled, folder: s.autoBackupFolder, lastDate: getSetting("autobackup.lastDate", ""), today, force })) return false;
      // A check while a backup is still being written would make a second one the same day.
      if (!force && running.current) return false;
      const job = (async () => {
        setAutoStatus("running");
        try {
          const m = await manifest("full");
          let pass = "";
          let readError: string | null = null;
          if (s.autoBackupEncrypt) pass = await currentPassphrase().catch((e) => ((readError = failureMessage(e, "The backup password could not be read")), ""));
          const sealing = backupSealing({ protect: s.autoBackupEncrypt, password: pass, readError, userPresent: force });
          if (sealing.kind === "skip") throw sealing.reason;
          if (sealing.kind === "ask") {
            const typed = await promptText({ title: BACKUP_PASSWORD_PROMPT, detail: sealing.reason, password: true, confirmLabel: "Back up" });
            if (!typed) throw sealing.reason;
            pass = typed;
          } else if (sealing.kind === "sealed") {
            pass = sealing.password;
          }
          const encrypted = s.autoBackupEncrypt;
          let kbRoot: string | null = null;
          const root = opts.current.kbRoot;
          if (root) {
            if (await pathIsDir(root)) kbRoot = root;
            else opts.current.setStatus("Knowledge Base folder not found, backed up without it");
          }
          await cmd.backupWrite({
            target: joinFolder(s.autoBackupFolder, backupFileName(now, encrypted)),
            manifest: JSON.stringify(m, null, 2),
            kbRoot,
            password: encrypted ? pass : null,
            keep: s.autoBackupKeep,
          });
          const at = Date.now();
          setSetting("autobackup.lastDate", today);
          setSetting("autobackup.lastAt", String(at));
          setLastAt(at);
          setError(null);
          setNotice(null);
          setAutoStatus("done");
          setTimeout(() => setAutoStatus((st) => (st === "done" ? "idle" : st)), 3000);
          return true;
        } catch (err) {
          const message = failureMessage(err, "Auto-backup failed");
          setError(message);
          setNotice(`Auto-backup failed: ${message}`);
          setAutoStatus("error");
          opts.current.setStatus(`Auto-backup failed: ${message}`);
          return false;
        }
      })();
      running.current = job;
      try {
        return await job;
      } finally {
        if (running.current === job) running.current = null;
      }
    },
    [manifest, currentPassphrase],
  );

  // Once after the session is restored (and the password is known), then every 30 minutes.
  const runRef = useRef(runAutoBackup);
  runRef.current = runAutoBackup;
  useEffect(() => {
    if (!o.shellReady || !passphraseReady) return;
    void runRef.current(false);
    const timer = setInterval(() => void runRef.current(false), AUTO_BACKUP_INTERVAL_MS);
    return () => clearInterval(timer);
  }, [o.shellReady, passphraseReady]);

  return {
    passphrase,
    setPassphrase,
    status,
    error,
    lastAt,
    summary,
    closeSummary: () => setSummary(null),
    notice,
    dismissNotice: () => setNotice(null),
    exportConfig,
    importConfig,
    restoreFromPath,
    backupNow: async () => {
      setNotice(null);
      const ok = await runAutoBackup(true);
      opts.current.setStatus(ok ? "Backed up" : "Auto-backup needs a folder (or it failed)");
    },
    listBackups: async (): Promise<BackupFile[]> => {
      const folder = opts.current.settings.autoBackupFolder;
      if (!folder) return [];
      return (await cmd.listBackupFiles({ folder }).catch((): BackupFile[] => [])) ?? [];
    },
    restoreBackup: (name: string) => {
      const folder = opts.current.settings.autoBackupFolder;
      if (folder) void restoreFromPath(joinFolder(folder, name));
    },
    chooseBackupFolder: async (): Promise<string | null> => {
      const picked = await openDialog({ directory: true, multiple: false }).catch(() => null);
      return (Array.isArray(picked) ? picked[0] : picked) ?? null;
    },
    showError,
    /** The running automatic backup, which a close of the window waits for; null when none runs. */
    holdClose: (): Promise<boolean> | null => {
      const job = running.current;
      if (job) opts.current.setStatus("Finishing backup before closing…");
      return job;
    },
  };
}

export type BackupState = ReturnType<typeof useBackup>;
