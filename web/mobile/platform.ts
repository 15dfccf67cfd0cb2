// Which platform the native side runs on, and which layout the page shows.
import { cmd, isDesktopRuntime, type MobileRoots } from "../host";
import { readRaw } from "../common/settings";

export type AppPlatform = "ios" | "android" | "desktop";
export type { MobileRoots };

const MOBILE_AGENT = /iphone|ipad|ipod|android/i;

/** The mobile layout: forced by "zudoze.forceMobile", else by the user agent. */
export function isMobileUi(userAgent: string = typeof navigator === "undefined" ? "" : navigator.userAgent): boolean {
  const forced = readRaw("zudoze.forceMobile");
  if (forced === "true") return true;
  if (forced === "false") return false;
  return MOBILE_AGENT.test(userAgent);
}

let platform: Promise<AppPlatform> | null = null;

/** Asked once per page life; anything unknown, or a failure, is "desktop". */
export function appPlatform(): Promise<AppPlatform> {
  if (!platform) {
    platform = cmd.appPlatform().then(
      (p) => (p === "ios" || p === "android" ? p : "desktop"),
      () => "desktop" as const,
    );
  }
  return platform;
}

export function resetAppPlatformForTests(): void {
  platform = null;
}

const MOCK_ROOTS: MobileRoots = { notesRoot: "/mock/notes", kbRoot: "/mock/knowledge" };

export async function loadMobileRoots(): Promise<MobileRoots> {
  if (!isDesktopRuntime()) return { ...MOCK_ROOTS };
  return cmd.mobileRoots();
}
