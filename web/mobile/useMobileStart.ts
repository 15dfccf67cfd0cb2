// The mobile layout's start: the stored look, the app's folders, and the
// files another app asked to open, at start and later.
import { useEffect, useRef, useState } from "react";
import { readRaw } from "../common/settings";
import { errorText } from "../common/errors";
import { listenMobileOpenRequests, takeMobilePendingOpens } from "./files";
import { loadMobileRoots, type MobileRoots } from "./platform";

function applyStoredAppearance() {
  const el = document.documentElement;
  const theme = readRaw("zudoze.theme");
  if (theme && theme !== "warm") el.setAttribute("data-theme", theme);
  const font = readRaw("zudoze.fontStack");
  el.setAttribute("data-font-stack", font === "noto" || font === "inter" ? font : "system");
}

export function useMobileStart(o: {
  /** The folders are known. */
  onRoots(roots: MobileRoots): void;
  /** Another app asked to open this file. */
  onOpenRequest(path: string): void;
  setMessage(text: string): void;
}): MobileRoots | null {
  const [roots, setRoots] = useState<MobileRoots | null>(null);
  const opts = useRef(o);
  opts.current = o;

  useEffect(() => {
    applyStoredAppearance();
    let gone = false;
    loadMobileRoots().then(
      (r) => {
        if (gone) return;
        setRoots(r);
        opts.current.onRoots(r);
      },
      (e: unknown) => !gone && opts.current.setMessage(errorText(e)),
    );
    const openRequested = (path: string) => opts.current.onOpenRequest(path);
    const stop = listenMobileOpenRequests(openRequested);
    void takeMobilePendingOpens().then((paths) => {
      const last = paths[paths.length - 1];
      if (last && !gone) openRequested(last);
    });
    return () => {
      gone = true;
      void stop.then((off) => off());
    };
  }, []);

  return roots;
}
