/** A backup's size as the lists show it: "1.0 MB" from 1,048,576 bytes up, else whole kilobytes, at least 1. */
export function formatFileSize(bytes: number): string {
  if (bytes >= 1_048_576) return `${(bytes / 1_048_576).toFixed(1)} MB`;
  return `${Math.max(1, Math.round(bytes / 1024))} KB`;
}
