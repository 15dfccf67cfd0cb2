// Where an export is suggested, as every area of the page finds it.

/** Where an export of `source` is suggested: beside it, in the source's own separator style. */
export function defaultExportPath(source: string | null | undefined, fileName: string): string {
  if (!source) return fileName;
  const i = Math.max(source.lastIndexOf("/"), source.lastIndexOf("\\"));
  if (i < 0) return fileName;
  const sep = source.includes("\\") ? "\\" : "/";
  return source.slice(0, i) + sep + fileName;
}
