// Runs inside the real window for scripts/window-keyring.sh: keeps the
// automatic backup's password when the keyring is open, and reports what the
// window says and what the commands answer when the keyring stays locked.
(async () => {
  try {
    const status = () => document.querySelector('[data-testid="status-message"]')?.textContent ?? "";
    await until(() => byLabel("Settings") || buttonNamed("Settings"));
    const first = await door({ cmd: "autobackup_secret_get", args: {} });
    report(`get ${first}`);
    if (first.includes('"ok"')) {
      report(`set ${await door({ cmd: "autobackup_secret_set", args: { passphrase: "kept in the keyring" } })}`);
      report(`get again ${await door({ cmd: "autobackup_secret_get", args: {} })}`);
    } else {
      await until(() => status().startsWith("Auto-backup failed"));
      report(`status [${status()}]`);
      report(`set while locked ${await door({ cmd: "autobackup_secret_set", args: { passphrase: "typed while locked" } })}`);
    }
    report("done");
  } catch (e) {
    report(`error ${e}`);
  }
})();
