/// <reference types="node" />
// The page's command surface against the native side's own lists: a row
// renamed, added or dropped on either side fails here rather than at run time.
import { readdirSync, readFileSync, statSync } from "node:fs";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { describe, expect, it } from "vitest";
import { NATIVE_COMMAND_NAMES } from "./commands";
import { FRAMEWORK_COMMAND_NAMES } from "./framework";

const root = fileURLToPath(new URL("../../", import.meta.url));
const source = (rel: string) => readFileSync(join(root, rel), "utf8");

/** The rows of the native command table: {"name", RunsOn::Where}. */
function nativeTable(): string[] {
  const text = source("src/commands/command_names.h");
  const body = text.slice(text.indexOf("kCommands{{"), text.indexOf("}};"));
  return [...body.matchAll(/\{"([a-z0-9_]+)",\s*RunsOn::\w+\}/g)].map((m) => m[1]);
}

/** Every framework command the host registers, with the window commands expanded from their set. */
function frameworkTable(): Set<string> {
  const text = source("src/host/core/plugins.cpp");
  const names = new Set([...text.matchAll(/add\("(plugin:[a-z-]+\|[a-z_]+)"/g)].map((m) => m[1]));
  const windowSet = text.slice(text.indexOf("kWindowCommands = {"));
  for (const m of windowSet.slice(0, windowSet.indexOf("};")).matchAll(/"([a-z_]+)"/g)) names.add(`plugin:window|${m[1]}`);
  // Rows added in a loop: for (const char* cmd : {"a", "b"}) add(std::string("plugin:x|") + cmd, ...
  for (const m of text.matchAll(/for \(const char\* cmd : \{([^}]*)\}\)\s*add\(std::string\("(plugin:[a-z-]+\|)"\) \+ cmd/g)) {
    for (const c of m[1].matchAll(/"([a-z_]+)"/g)) names.add(`${m[2]}${c[1]}`);
  }
  return names;
}

function sourceFiles(dir: string): string[] {
  return readdirSync(dir).flatMap((name) => {
    const p = join(dir, name);
    if (statSync(p).isDirectory()) return sourceFiles(p);
    return /\.tsx?$/.test(name) && !/\.test\.tsx?$/.test(name) ? [p] : [];
  });
}

describe("the command surface", () => {
  it("has one function per row of the native command table, and no other", () => {
    const table = nativeTable();
    expect(table.length).toBeGreaterThan(50);
    expect([...NATIVE_COMMAND_NAMES].sort()).toEqual([...table].sort());
    expect(new Set(NATIVE_COMMAND_NAMES).size).toBe(NATIVE_COMMAND_NAMES.length);
  });

  it("sends only framework commands the host registers", () => {
    const known = frameworkTable();
    expect(FRAMEWORK_COMMAND_NAMES.filter((name) => !known.has(name))).toEqual([]);
  });

  it("is the only place that calls a command by its name", () => {
    const web = join(root, "web");
    const offenders = sourceFiles(web)
      .filter((p) => !p.startsWith(join(web, "host")))
      .filter((p) => /\binvoke\s*(<[^>]*>)?\s*\(\s*["'`]/.test(readFileSync(p, "utf8")));
    expect(offenders).toEqual([]);
  });
});
