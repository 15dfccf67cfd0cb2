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

/**
 * The browser mock: fixed data instead of native calls, for design work in a
 * plain browser. Only outside the application; inside it the native side
 * always answers.
 */
export function isBrowserMock(): boolean {
  return !isDesktopRuntime() && readRaw("zudoze.mobileMock") === "true";
}

export const MOCK_ROOTS: Readonly<MobileRoots> = { notesRoot: "/mock/notes", kbRoot: "/mock/knowledge" };

export async function loadMobileRoots(): Promise<MobileRoots> {
  if (isBrowserMock()) return { ...MOCK_ROOTS };
  return cmd.mobileRoots();
}
