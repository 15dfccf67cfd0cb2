// The native text-recognition commands, asked once per page for the provider.
import { cmd } from "../../host";

let provider: Promise<string | null> | null = null;

/** The name of the text-recognition provider, or null; asked once, never retried. */
export function ocrProvider(): Promise<string | null> {
  provider ??= cmd.ocrProvider().then(
    (p) => (typeof p === "string" && p ? p : null),
    () => null,
  );
  return provider;
}

/** The text recognised in the image file; failures carry the command's error text. */
export async function ocrImage(path: string): Promise<string> {
  const r = await cmd.ocrImage({ path });
  return typeof r === "string" ? r : "";
}
