export async function exportDocx(_text: string, _path: string | null, _name: string, _style: string): Promise<"ok" | "cancelled"> {
  throw new Error("Word export is not built yet.");
}
