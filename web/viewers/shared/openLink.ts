// The one way a link shown inside a viewer's frame (a message body, an HTML
// file's preview) leaves the app: the user is asked first, and warned when the
// link's text names another site than the one it goes to.
import { errorText } from "../../common/errors";
import { checkLink } from "../email/links";

export type LinkServices = {
  confirmAsk: (r: { title: string; detail?: string; confirmLabel?: string; danger?: boolean }) => Promise<boolean>;
  openExternal: (url: string) => Promise<void>;
  onStatus: (text: string) => void;
};

/** Asks about the link and opens it when confirmed; `notOpenable` is the status for any other kind of address. */
export async function askToOpenLink(href: string, text: string, services: LinkServices, notOpenable: string): Promise<void> {
  if (!href || href.startsWith("#")) return;
  const check = checkLink(href, text);
  if (!check.openable) {
    services.onStatus(notOpenable);
    return;
  }
  const ok = await services.confirmAsk(
    check.mismatch
      ? {
          title: "This link does not go where it says",
          detail: `The text says “${text.trim()}”, but the link goes to ${check.host}:\n${href}`,
          confirmLabel: "Open in browser",
          danger: true,
        }
      : { title: "Open this link in your browser?", detail: href, confirmLabel: "Open in browser" },
  );
  if (ok) await services.openExternal(check.url).catch((e: unknown) => services.onStatus(errorText(e)));
}
