"use strict";
// The teacher's page in the browser: sign-in, the class at a glance, one
// pupil, the downloads and the deletion, with the numbers of kalviren-klasse
// on the same directory.
const { test } = require("node:test");
const assert = require("node:assert/strict");
const { execFileSync } = require("node:child_process");
const fs = require("node:fs");
const path = require("node:path");
const h = require("./harness.js");

const PASSWORD = "lehrer"; // the template's
const CP437 = { "ü": 0x81 };

// A record line of a run, CP437 bytes as the program writes them.
function record(name, date, total, correct, aborted = 0) {
  const percent = Math.round((1000 * correct) / total) / 10;
  const text = `"${name}","leicht","${date}","10:00","10:15",${total},${correct},${aborted},${percent}\r\n`;
  return Buffer.from([...text].map((c) => CP437[c] ?? c.charCodeAt(0)));
}

function classWithPupils() {
  const dir = h.classDirectory();
  const put = (file, lines) => fs.writeFileSync(path.join(dir, file), Buffer.concat(lines));
  put("Tom.erg", [record("Tom", "01.12.26", 10, 4), record("Tom", "02.12.26", 10, 6), record("Tom", "03.12.26", 10, 8, 1)]);
  put("Anna.erg", [record("Anna", "05.12.26", 10, 10), record("Anna", "06.12.26", 10, 9)]);
  put("J\u00fcrgen.erg", [record("Jürgen", "07.12.26", 20, 15), record("Jürgen", "08.12.26", 20, 17)]);
  return dir;
}

function tool(dir, ...args) {
  return execFileSync(path.join(h.bin, "kalviren-klasse"), args, { cwd: dir }).toString();
}

// The rows of a CSV file as python3's csv module reads them.
function csvRows(file, delimiter) {
  const script =
    "import csv, json, sys\n" +
    "with open(sys.argv[1], newline='', encoding='utf-8-sig') as f:\n" +
    "    print(json.dumps(list(csv.reader(f, delimiter=sys.argv[2]))))\n";
  return JSON.parse(execFileSync("python3", ["-c", script, file, delimiter]).toString());
}

async function signIn(page, password) {
  await page.locator("#passwort").focus();
  await page.keyboard.type(password);
  await Promise.all([page.waitForNavigation(), page.keyboard.press("Enter")]);
}

// The overview's rows: [name, runs, tasks, correct, abandoned, percent, last run, trend].
function overviewRows(page) {
  return page.$$eval("table.uebersicht tbody tr", (rows) =>
    rows.map((row) => [...row.querySelectorAll("th, td")].slice(0, 8).map((c) => c.textContent.trim())));
}

async function download(page, action, dir, name) {
  const arrived = page.waitForEvent("download", { timeout: 60000 });
  await action();
  const file = await arrived;
  const saved = path.join(dir, name);
  await file.saveAs(saved);
  return { saved, suggested: file.suggestedFilename() };
}

const classDir = classWithPupils();
const env = h.withServerAndBrowser({ dir: classDir });
require("node:test").after(() => fs.rmSync(classDir, { recursive: true, force: true }));

test("sign in; the cookie's flags; the overview has the tool's numbers and sorts", async () => {
  const page = await h.openPage(env.browser, env.server.url + "lehrer");
  assert.equal(await page.locator("table").count(), 0, "nothing of the class before the sign-in");
  await signIn(page, PASSWORD);
  await page.locator("table.uebersicht").waitFor();
  const cookie = (await page.context().cookies()).find((c) => c.name === "kalviren-lehrer");
  assert.ok(cookie);
  assert.equal(cookie.httpOnly, true);
  assert.equal(cookie.sameSite, "Strict");
  assert.equal(cookie.path, "/t/lehrer");
  assert.equal(cookie.secure, false, "plain http here");
  assert.equal(await page.evaluate(() => document.cookie.includes("kalviren-lehrer")), false);

  const table = tool(env.server.dir, "uebersicht").trim().split("\n").slice(1);
  const rows = await overviewRows(page);
  assert.equal(rows.length, table.length);
  rows.forEach((cells, i) => {
    const words = table[i].slice(cells[0].length).trim().split(/\s+/);
    assert.ok(table[i].startsWith(cells[0]), table[i]);
    assert.deepEqual(words, [...cells.slice(1, 5), ...cells[5].split(" "), cells[6], cells[7]]);
  });

  for (const [title, order] of [["Prozent", "prozent"], ["letzter Lauf", "datum"], ["Name", "name"]]) {
    await page.getByRole("link", { name: title, exact: true }).click();
    await page.waitForURL(`**/lehrer?sortieren=${order}`);
    const names = (await overviewRows(page)).map((r) => r[0]);
    const expected = tool(env.server.dir, "uebersicht", "--sortieren", order)
      .trim().split("\n").slice(1).map((l) => l.slice(0, l.indexOf("  ")));
    assert.deepEqual(names, expected, order);
    const sorted = page.locator("th[aria-sort]");
    assert.equal(await sorted.count(), 1);
    assert.equal(await sorted.textContent(), title);
  }
  await page.context().close();
});

test("one pupil, the CSV and PDF downloads, a form with a wrong token", async () => {
  const page = await h.openPage(env.browser, env.server.url + "lehrer");
  await signIn(page, PASSWORD);
  await page.getByRole("link", { name: "Jürgen", exact: true }).click();
  await page.getByText("Läufe 1 bis 2 von 2").waitFor();
  const runs = await page.$$eval("table.laeufe tbody tr", (rows) => rows.map((r) => r.textContent));
  assert.equal(runs.length, 2);
  assert.match(runs[1], /Jürgen08\.12\.202610:0010:15leicht2017085,0 %/);
  assert.equal(await page.locator("figure svg rect.balken").count(), 2);
  await page.getByRole("link", { name: "Übersicht" }).click();

  for (const [link, format, delimiter] of [
    ["Alle Ergebnisse als CSV", "deutsch", ";"],
    ["Alle Ergebnisse als CSV, international", "international", ","],
  ]) {
    const { saved, suggested } = await download(page, () => page.getByRole("link", { name: link, exact: true }).click(),
      env.server.dir, format + ".csv");
    assert.match(suggested, /\.csv$/);
    const expected = path.join(env.server.dir, "tool-" + format + ".csv");
    fs.writeFileSync(expected, tool(env.server.dir, "export", "--csv", "-", "--format", format));
    assert.deepEqual(csvRows(saved, delimiter), csvRows(expected, delimiter));
    assert.deepEqual(csvRows(saved, delimiter)[0],
      ["Datei", "Name", "Stufe", "Datum", "von", "bis", "Aufgaben", "richtig", "abgebrochen", "Prozent"]);
  }

  const overview = await download(page, () => page.getByRole("link", { name: "Die Übersicht als PDF" }).click(),
    env.server.dir, "uebersicht.pdf");
  assert.equal(fs.readFileSync(overview.saved).subarray(0, 5).toString("latin1"), "%PDF-");
  const text = h.pdfText(overview.saved);
  assert.match(text, /KLASSENÜBERSICHT/);
  assert.match(text, /3 Schüler, 7 Läufe/);

  await page.locator("#anzahl").fill("3");
  await page.locator("#stufe").selectOption("2");
  await page.locator("#aufgaben").selectOption("5");
  const sheets = await download(page, () => page.getByRole("button", { name: "Bögen als PDF" }).click(),
    env.server.dir, "boegen.pdf");
  const sheetText = h.pdfText(sheets.saved);
  for (const mark of ["Bogen 1 von 3", "Bogen 3 von 3", "- 5 -"]) assert.ok(sheetText.includes(mark), mark);

  // A form whose token is not the session's is refused, and nothing is made.
  await page.locator("#boegen input[name=token]").evaluate((input) => (input.value = "0".repeat(64)));
  await page.getByRole("button", { name: "Bögen als PDF" }).click();
  await page.getByText("Formular abgelehnt").waitFor();
  const forged = await page.context().request.post(env.server.url + "lehrer/loeschen", {
    form: { datei: "Tom.erg", bestaetigt: "ja" },
  });
  assert.equal(forged.status(), 403);
  assert.ok(fs.existsSync(path.join(env.server.dir, "Tom.erg")));
  await page.context().close();
});

test("a pupil's file is deleted after its confirmation page", async () => {
  const page = await h.openPage(env.browser, env.server.url + "lehrer");
  await signIn(page, PASSWORD);
  await page.getByRole("link", { name: "Tom", exact: true }).click();
  await page.getByRole("link", { name: "Diese Datei löschen …" }).click();
  await page.getByText("mit 3 Einträgen endgültig gelöscht werden").waitFor();
  assert.ok(fs.existsSync(path.join(env.server.dir, "Tom.erg")), "not before the confirmation");
  await page.getByRole("button", { name: "Endgültig löschen" }).focus();
  await page.keyboard.press("Enter");
  await page.getByText("Die Datei Tom.erg wurde gelöscht.").waitFor();
  assert.equal(fs.existsSync(path.join(env.server.dir, "Tom.erg")), false);
  assert.equal(await page.getByRole("link", { name: "Tom", exact: true }).count(), 0);
  await page.getByRole("button", { name: "Abmelden" }).click();
  await page.getByText("Sie sind abgemeldet.").waitFor();
  await page.goto(env.server.url + "lehrer");
  assert.equal(await page.locator("table").count(), 0);
  await page.context().close();
});

test("five wrong passwords, then the address waits", async () => {
  // A server of its own: the wait holds for every page from this address.
  const server = await h.startServer();
  try {
    const page = await h.openPage(env.browser, server.url + "lehrer");
    for (let i = 1; i <= 5; ++i) {
      await signIn(page, "falsch" + i);
      await page.getByText("Das Paßwort ist falsch.").waitFor();
    }
    await signIn(page, PASSWORD);
    await page.getByText(/bitte warten Sie \d+ Sekunden/).waitFor();
    assert.equal(await page.locator("table").count(), 0, "not even the right password during the wait");
    await page.context().close();
  } finally {
    await server.stop();
  }
});
