/// <reference types="node" />
// The page's command surface against the native side's own lists: a row
// renamed, added or dropped on either side fails here rather than at run time.
import { readdirSync, readFileSync, statSync } from "node:fs";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { describe, expect, it } from "vitest";
import * as commands from "./commands";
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

/**
 * The keys the native `to_json` of `record` writes, in the file that defines
 * it: both the `j["key"] = ...` form and the `Json{{"key", ...}}` form, or,
 * when the record lists its fields once for two writers, the `f.field("key", ...)`
 * lines of that list.
 */
function nativeRecordKeys(file: string, record: string): string[] {
  const text = source(file);
  const bodyOf = (head: string) => {
    const start = text.indexOf(head);
    if (start < 0) return "";
    const end = text.indexOf("\n}", start);
    return text.slice(start, end < 0 ? undefined : end);
  };
  const body = bodyOf(`void to_json(Json& j, const ${record}& `);
  const list = /\b(\w+_fields)\(f, /.exec(body)?.[1];
  const listed = list ? bodyOf(`void ${list}(Fields& f, const ${record}& `) : "";
  const keys = [...(body + listed).matchAll(/j\["(\w+)"\]|\{"(\w+)",|\bf\.(?:field|records)\("(\w+)"/g)];
  return [...new Set(keys.map((m) => m[1] ?? m[2] ?? m[3]))].sort();
}

/** Every key of T, each once: a key added to or dropped from the type fails to compile here. */
const keysOf =
  <T>() =>
  <const K extends readonly (keyof T & string)[]>(keys: K & ([Exclude<keyof T, K[number]>] extends [never] ? unknown : never)) =>
    [...keys].sort();

// The answer records and the native writers they mirror. The page's type may
// name fewer keys than the native record writes (it names what it reads),
// never one the native side does not write.
const RECORDS: { name: string; file: string; record: string; keys: string[] }[] = [
  { name: "InitialFile", file: "src/app/startup.cpp", record: "InitialFile", keys: keysOf<commands.InitialFile>()(["path", "content"]) },
  { name: "NativeFileStat", file: "src/workspace/files.cpp", record: "FileStat", keys: keysOf<commands.NativeFileStat>()(["mtime_ms", "size"]) },
  { name: "MobileRoots", file: "src/workspace/mobile_workspace.cpp", record: "MobileRoots", keys: keysOf<commands.MobileRoots>()(["notesRoot", "kbRoot"]) },
  {
    name: "MobileDirEntry",
    file: "src/workspace/mobile_workspace.cpp",
    record: "DirEntry",
    keys: keysOf<commands.MobileDirEntry>()(["name", "path", "isDir", "isPlan", "mtimeMs"]),
  },
  { name: "ExtVaultEntry", file: "src/workspace/mobile_workspace.cpp", record: "DirEntry", keys: keysOf<commands.ExtVaultEntry>()(["name", "path", "isDir"]) },
  {
    name: "ExtVaultPick",
    file: "plugins/fsbookmark/fsbookmark.cpp",
    record: "PickedFolder",
    keys: keysOf<commands.ExtVaultPick>()(["bookmarkId", "name", "displayPath"]),
  },
  {
    name: "TrashItem",
    file: "src/workspace/mobile_trash.cpp",
    record: "TrashItem",
    keys: keysOf<commands.TrashItem>()(["trashedName", "originalPath", "name", "deletedMs"]),
  },
  {
    name: "KbListEntry",
    file: "src/workspace/kb.cpp",
    record: "KbListEntry",
    keys: keysOf<commands.KbListEntry>()(["path", "filename", "title", "tags", "type", "status", "createdMs", "updatedMs", "snippet", "score"]),
  },
  {
    name: "VaultTreeNode (folder)",
    file: "src/workspace/vault_tree.cpp",
    record: "TreeNode",
    keys: keysOf<Extract<commands.VaultTreeNode, { kind: "folder" }>>()(["kind", "name", "path", "children"]),
  },
  {
    name: "VaultTreeNode (file)",
    file: "src/workspace/vault_tree.cpp",
    record: "TreeNode",
    keys: keysOf<Extract<commands.VaultTreeNode, { kind: "file" }>>()(["kind", "name", "path", "editable"]),
  },
  { name: "BackupFile", file: "src/backup/backup.cpp", record: "BackupFile", keys: keysOf<commands.BackupFile>()(["name", "size", "modifiedMs"]) },
  { name: "BackupWritten", file: "src/backup/backup.cpp", record: "BackupWriteResult", keys: keysOf<commands.BackupWritten>()(["kbFiles", "bytes"]) },
  { name: "BackupInfo", file: "src/backup/backup.cpp", record: "BackupInfo", keys: keysOf<commands.BackupInfo>()(["manifest", "kbFiles", "locked"]) },
];

// A command whose answer is `unknown` makes this a compile error naming it (tsc runs in the lint).
type AnswerOf<F> = F extends (args: never) => Promise<infer R> ? R : never;
type CommandFunctions = { [K in keyof typeof commands as (typeof commands)[K] extends (args: never) => Promise<unknown> ? K : never]: (typeof commands)[K] };
type UnknownAnswers = { [K in keyof CommandFunctions]: unknown extends AnswerOf<CommandFunctions[K]> ? K : never }[keyof CommandFunctions];
const everyAnswerTyped: [UnknownAnswers] extends [never] ? true : UnknownAnswers = true;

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

  it("declares every command's answer", () => {
    expect(everyAnswerTyped).toBe(true);
  });

  it.each(RECORDS)("reads only keys the native side writes in $name", ({ file, record, keys }) => {
    const written = nativeRecordKeys(file, record);
    expect(written.length).toBeGreaterThan(0);
    expect(keys.filter((k) => !written.includes(k))).toEqual([]);
  });

  it("is the only place that calls a command by its name", () => {
    const web = join(root, "web");
    const offenders = sourceFiles(web)
      .filter((p) => !p.startsWith(join(web, "host")))
      .filter((p) => /\binvoke\s*(<[^>]*>)?\s*\(\s*["'`]/.test(readFileSync(p, "utf8")));
    expect(offenders).toEqual([]);
  });
});
