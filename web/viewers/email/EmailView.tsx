// The read-only view of an .eml or .msg file. The body is shown in a frame
// sandboxed with "allow-same-origin" only: no script of the message runs, and
// this page reaches into the frame to catch link clicks and form submissions.
import { useEffect, useMemo, useRef, useState } from "react";
import {
  IconAlertTriangle,
  IconCheck,
  IconCopy,
  IconDownload,
  IconEye,
  IconFileText,
  IconListDetails,
  IconLock,
  IconPaperclip,
  IconPhoto,
  IconShieldCheck,
  IconX,
} from "@tabler/icons-react";
import { clipboardWriteText, cmd, saveDialog } from "../../host";
import { bytesToBase64, formatBytes } from "../../common/bytes";
import { openMediaViewer, type ViewerItem } from "../media";
import { dateLines, hiddenPeople, initials, PEOPLE_LABELS, PEOPLE_LIMITS, shortDigest, type PeopleGroup } from "./display";
import { attachmentBadge, attachmentKind, isImageAttachment, isRiskyFileName } from "./names";
import { LINK_ATTR, LINK_TARGET } from "./body";
import { askToOpenLink } from "../shared/openLink";
import { failedCheckCount, readSenderChecks } from "./senderChecks";
import { displayAddress, type CheckResult, type EmailAttachment, type EmailBody, type EmailMessage } from "./types";
import { errorText } from "../../common/errors";

/** What the view needs of the shell; the shell hands these in. */
export type EmailViewServices = {
  readFileBytes: (path: string) => Promise<Uint8Array>;
  confirmAsk: (r: { title: string; detail?: string; confirmLabel?: string; danger?: boolean }) => Promise<boolean>;
  openExternal: (url: string) => Promise<void>;
  defaultExportPath: (source: string | null, fileName: string) => string;
};

export type EmailViewProps = {
  path: string;
  onStatus: (text: string) => void;
  onOpenPath: (path: string) => Promise<void>;
  services: EmailViewServices;
};

const CHECK_TEXT: Record<"SPF" | "DKIM" | "DMARC", Record<CheckResult, string>> = {
  SPF: {
    pass: "SPF passed: the server that sent it is allowed to send for the sender's domain",
    fail: "SPF failed: the server that sent it is not on the sender's list. A forwarding service can cause this, so it is worth a second look",
    none: "No SPF result was recorded",
  },
  DKIM: {
    pass: "DKIM passed: signed by the sender's domain and not changed on the way",
    fail: "DKIM failed: the signature does not match. It may have been changed, or not sent by that domain",
    none: "No DKIM result was recorded",
  },
  DMARC: {
    pass: "DMARC passed: the sender's domain vouches for this message",
    fail: "DMARC failed: the sender's domain does not vouch for this message. Be careful",
    none: "No DMARC result was recorded",
  },
};

function nameOfPath(p: string): string {
  return p.slice(Math.max(p.lastIndexOf("/"), p.lastIndexOf("\\")) + 1);
}

export function EmailView({ path, onStatus, onOpenPath, services }: EmailViewProps) {
  const [message, setMessage] = useState<{ email: EmailMessage; sha256: string } | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [webPictures, setWebPictures] = useState(false);
  const [allHeaders, setAllHeaders] = useState(false);
  const [expanded, setExpanded] = useState(false);
  const [body, setBody] = useState<EmailBody | null>(null);
  const frameRef = useRef<HTMLIFrameElement>(null);
  const sizer = useRef<ResizeObserver | null>(null);
  const live = useRef({ onStatus, services });
  live.current = { onStatus, services };

  useEffect(() => {
    let cancelled = false;
    setMessage(null);
    setError(null);
    setBody(null);
    setWebPictures(false);
    setExpanded(false);
    (async () => {
      try {
        const bytes = await live.current.services.readFileBytes(path);
        const { readEmail, sha256Hex } = await import("./readEmail");
        const [email, sha256] = await Promise.all([readEmail(bytes, path), sha256Hex(bytes)]);
        if (!cancelled) setMessage({ email, sha256 });
      } catch (e) {
        if (!cancelled) setError(errorText(e));
      }
    })();
    return () => {
      cancelled = true;
    };
  }, [path]);

  useEffect(() => {
    if (!message) return;
    let cancelled = false;
    (async () => {
      const { buildEmailBody } = await import("./body");
      const built = await buildEmailBody(message.email, { remoteImages: webPictures });
      if (!cancelled) setBody(built);
    })().catch((e) => !cancelled && setError(errorText(e)));
    return () => {
      cancelled = true;
    };
  }, [message, webPictures]);

  useEffect(() => () => sizer.current?.disconnect(), []);

  // A click on a link in the body moves the frame to the link's own place
  // (see LINK_ATTR): look where the frame stands, a few times a second.
  const linkHandler = useRef<(href: string, text: string) => void>(() => undefined);
  useEffect(() => {
    const check = () => {
      const frame = frameRef.current;
      const win = frame?.contentWindow;
      const place = win?.location.hash ?? "";
      if (!frame || !win || !place.startsWith(LINK_TARGET)) return;
      // Back to no place, so the same link can be clicked again (a relative
      // address here would resolve against this page, not the frame's).
      win.location.hash = "";
      const link = Array.from(frame.contentDocument?.querySelectorAll(`[${LINK_ATTR}]`) ?? []).find((el) =>
        el.getAttribute("href")?.endsWith(place),
      );
      const href = link?.getAttribute(LINK_ATTR);
      if (link && href) linkHandler.current(href, link.textContent ?? "");
    };
    const timer = setInterval(check, 150);
    return () => clearInterval(timer);
  }, []);

  const checks = useMemo(() => (message ? readSenderChecks(message.email.headers) : null), [message]);

  if (error !== null) {
    return (
      <div className="email-view email-view-error" role="alert">
        <strong>Could not open this email</strong>
        <div>{error}</div>
        <div className="email-muted">{path}</div>
      </div>
    );
  }
  if (!message) return <div className="email-view email-view-loading">Opening email…</div>;

  const { email, sha256 } = message;
  const listed = email.attachments.filter((a) => !a.inline);
  const viewable = listed.filter((a) => isImageAttachment(a) && a.content.length > 0);
  const sender = email.from[0];
  const failed = failedCheckCount(checks);
  const webCount = body?.remoteImages ?? 0;
  const hidden = hiddenPeople(email);
  const date = dateLines(email.date, email.dateRaw, new Date());

  const handleLink = (href: string, text: string) =>
    askToOpenLink(href, text, { ...services, onStatus }, "This link cannot be opened from an email (only web and mail links can)");

  const setupFrame = () => {
    const doc = frameRef.current?.contentDocument;
    if (!doc) return;
    const size = () => {
      const frame = frameRef.current;
      if (frame && doc.documentElement) {
        frame.style.height = `${Math.max(120, doc.documentElement.scrollHeight)}px`;
      }
    };
    size();
    sizer.current?.disconnect();
    if (doc.body && typeof ResizeObserver !== "undefined") {
      sizer.current = new ResizeObserver(size);
      sizer.current.observe(doc.body);
    }
  };
  linkHandler.current = (href, text) => void handleLink(href, text);

  const saveAttachment = async (a: EmailAttachment) => {
    try {
      if (a.content.length === 0) {
        onStatus(`${a.filename} could not be read from this email`);
        return;
      }
      if (isRiskyFileName(a.filename)) {
        const ok = await services.confirmAsk({
          title: `${a.filename} can run programs on this computer`,
          detail:
            "Files like this are a common way viruses spread. Save it only if you were expecting it from this sender. Zudoze will not open it, and Windows/macOS will still warn before it runs.",
          confirmLabel: "Save anyway",
          danger: true,
        });
        if (!ok) return;
      }
      const target = await saveDialog({ defaultPath: services.defaultExportPath(path, a.filename) });
      if (!target) return;
      await cmd.saveDownloadedFile({ path: target, dataBase64: bytesToBase64(a.content) });
      onStatus(`Saved ${nameOfPath(target)}`);
    } catch (e) {
      onStatus(errorText(e));
    }
  };

  const viewPicture = (a: EmailAttachment) => {
    // Attachments are not files on this device, so text extraction is not offered.
    const items: ViewerItem[] = viewable.map((p) => ({
      kind: "image",
      title: p.filename,
      load: async () => `data:${p.mimeType.startsWith("image/") ? p.mimeType : "image/png"};base64,${bytesToBase64(p.content)}`,
      ocrPath: async () => null,
    }));
    openMediaViewer(items, Math.max(0, viewable.indexOf(a)));
  };

  const convert = async () => {
    try {
      const base = nameOfPath(path).replace(/\.[^.]*$/, "");
      const notePath = await saveDialog({
        defaultPath: services.defaultExportPath(path, `${base}.md`),
        filters: [{ name: "Markdown", extensions: ["md"] }],
      });
      if (!notePath) return;
      const { convertEmailToNote } = await import("./convert");
      await convertEmailToNote(email, path, notePath, sha256, checks, {
        saveImage: (destDir, data, stem) =>
          cmd.saveImageBytes({ destDir, stem, ext: data.ext, dataBase64: bytesToBase64(data.bytes) }),
        writeText: async (p, content) => void (await cmd.writeTextFile({ path: p, content })),
        removeFile: async (p) => void (await cmd.fileDelete({ path: p })),
      });
      await onOpenPath(notePath);
      onStatus(`Saved ${nameOfPath(notePath)}. The email file is unchanged`);
    } catch (e) {
      onStatus(errorText(e));
    }
  };

  const copyDigest = async () => {
    try {
      await clipboardWriteText(sha256);
      onStatus("SHA-256 copied");
    } catch {
      onStatus("Could not copy");
    }
  };

  const groups = (Object.keys(PEOPLE_LIMITS) as PeopleGroup[]).filter((g) => email[g].length > 0);

  return (
    <div className="email-view">
      <div className="toolbar lang-toolbar html-toolbar email-toolbar" role="toolbar" aria-label="Email">
        <span className="email-readonly" title="Zudoze never writes to this file">
          <IconLock size={14} stroke={2} />
          Read-only · {email.format === "msg" ? "Outlook .msg" : ".eml"}
        </span>
        <span style={{ flex: 1 }} />
        {webCount > 0 && !webPictures && (
          <button type="button" className="html-act" title="Loading them tells the sender the email was opened" onClick={() => setWebPictures(true)}>
            <IconPhoto size={15} stroke={2} />
            Show {webCount} web image{webCount === 1 ? "" : "s"}
          </button>
        )}
        <button
          type="button"
          className={`html-act${allHeaders ? " active" : ""}`}
          aria-pressed={allHeaders}
          title="Every header in the file, in order"
          onClick={() => setAllHeaders((v) => !v)}
        >
          <IconListDetails size={15} stroke={2} />
          All headers
        </button>
        <button type="button" className="html-act" title="Write a Markdown note from this email. The email file stays as it is" onClick={() => void convert()}>
          <IconFileText size={15} stroke={2} />
          Convert to note
        </button>
      </div>
      <div className="email-scroll">
        <div className="email-head">
          <h1 className="email-subject">{email.subject.trim() || "(no subject)"}</h1>
          <div className="email-sender-row">
            <span className="email-avatar" aria-hidden="true">{initials(sender)}</span>
            <span className="email-sender">
              <strong>{sender?.name || sender?.address || "Unknown sender"}</strong>
              {sender?.name && sender.address && <span className="email-muted"> {sender.address}</span>}
            </span>
            <span className="email-date" title={email.dateRaw ?? undefined}>
              <strong>{date.main}</strong>
              {date.second && <span className="email-muted">{date.second}</span>}
            </span>
          </div>
          <div className="email-people">
            {groups.map((g) => (
              <div key={g} className="email-people-group">
                <span className="email-people-label">{PEOPLE_LABELS[g]}</span>
                {(expanded ? email[g] : email[g].slice(0, PEOPLE_LIMITS[g])).map((p, i) => (
                  <span key={i} className="email-chip" title={displayAddress(p)}>
                    {p.name || p.address}
                  </span>
                ))}
              </div>
            ))}
            {hidden > 0 && (
              <button type="button" className="email-chip email-chip-more" onClick={() => setExpanded((v) => !v)}>
                {expanded ? "Show less" : `+${hidden} more`}
              </button>
            )}
          </div>
        </div>
        <div className="email-evidence">
          <IconShieldCheck size={15} stroke={2} />
          <span>Sender checks</span>
          {checks ? (
            <>
              {(["SPF", "DKIM", "DMARC"] as const).map((m) => {
                const r = checks[m.toLowerCase() as "spf" | "dkim" | "dmarc"];
                const by = checks.by ? ` by ${checks.by}` : "";
                return (
                  <span
                    key={m}
                    className={`email-pill email-pill-${r}`}
                    title={`${CHECK_TEXT[m][r]}. Recorded by the receiving server${by}; Zudoze does not re-check it.`}
                  >
                    {r === "pass" ? <IconCheck size={12} stroke={2.5} /> : r === "fail" ? <IconX size={12} stroke={2.5} /> : "–"}
                    {m}
                  </span>
                );
              })}
              {checks.by && <span className="email-muted email-checks-by">recorded by {checks.by}</span>}
              {failed > 0 && (
                <span className="email-failed">
                  {failed} check{failed === 1 ? "" : "s"} failed
                </span>
              )}
            </>
          ) : (
            <span className="email-muted" title="Only emails received through a mail server carry these results">
              None recorded
            </span>
          )}
          <span style={{ flex: 1 }} />
          {email.messageId && (
            <span title={`Message-ID ${email.messageId}`}>
              Message-ID <code className="email-msgid">{email.messageId}</code>
            </span>
          )}
          <span title={`SHA-256 ${sha256}. The same value later proves this file is unchanged`}>
            SHA-256 <code>{shortDigest(sha256)}</code>
          </span>
          <button type="button" className="html-act icon-only" aria-label="Copy SHA-256" title="Copy SHA-256" onClick={() => void copyDigest()}>
            <IconCopy size={14} stroke={2} />
          </button>
        </div>
        {allHeaders && (
          <div className="email-headers" aria-label="All headers">
            {email.headers.length === 0
              ? "This Outlook message carries no internet headers (a draft, or a message sent from this mailbox)."
              : email.headers.map((h, i) => <div key={i}>{`${h.name}: ${h.value}`}</div>)}
          </div>
        )}
        {listed.length > 0 && (
          <div className="email-attachments" aria-label={`Attachments (${listed.length})`}>
            <span className="email-att-count" title={`${listed.length} attachment${listed.length === 1 ? "" : "s"}`}>
              <IconPaperclip size={15} stroke={2} />
              {listed.length}
            </span>
            {listed.map((a, i) => {
              const kind = attachmentKind(a);
              const risky = isRiskyFileName(a.filename);
              return (
                <div
                  key={i}
                  className={`email-att${risky ? " email-att-risky" : ""}`}
                  title={risky ? `${a.filename} can run programs on this computer` : `${a.filename} (${kind.label})`}
                >
                  <span className={`email-file email-file-${kind.badge}`}>{attachmentBadge(a.filename)}</span>
                  {risky && <IconAlertTriangle size={14} stroke={2} />}
                  <span className="email-att-name">{a.filename}</span>
                  <span className="email-muted">{formatBytes(a.size)}</span>
                  {isImageAttachment(a) && a.content.length > 0 && (
                    <button type="button" className="html-act icon-only" aria-label={`View ${a.filename}`} onClick={() => viewPicture(a)}>
                      <IconEye size={14} stroke={2} />
                    </button>
                  )}
                  <button
                    type="button"
                    className="html-act icon-only"
                    aria-label={`Save ${a.filename}`}
                    title={risky ? "Save… (asks first)" : "Save…"}
                    onClick={() => void saveAttachment(a)}
                  >
                    <IconDownload size={14} stroke={2} />
                  </button>
                </div>
              );
            })}
          </div>
        )}
        <div className="email-content">
          {body && (
            <iframe
              ref={frameRef}
              className="email-body"
              title="Email body"
              sandbox="allow-same-origin"
              referrerPolicy="no-referrer"
              srcDoc={body.html}
              onLoad={setupFrame}
            />
          )}
          <div className="email-foot">
            <IconShieldCheck size={14} stroke={2} />
            Shown safely: scripts off, {webPictures ? "web images on for this email" : "web images off"}, links ask before opening.
          </div>
        </div>
      </div>
    </div>
  );
}
