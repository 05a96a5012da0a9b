"use strict";
// A worksheet printed from the page arrives as a download of the PDF the
// program wrote into the class directory.
const { test } = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const h = require("./harness.js");

const env = h.withServerAndBrowser();

test("a worksheet arrives as a PDF download with the sheet's text", async () => {
  const page = await h.openPage(env.browser, env.server.url);
  await h.waitForText(page, h.MENU);
  await page.keyboard.press("3");
  await h.waitForText(page, "Paßwort");
  await h.typeKeys(page, "lehrer");
  await page.keyboard.press("Enter");
  await h.waitForText(page, "AUFGABEN AUSDRUCKEN");
  await page.keyboard.press("1");
  const sheet = await h.waitForScreen(page, (r) => r.slice(2, 20).some((row) => row.includes("%")), "the first task");
  const download = page.waitForEvent("download", { timeout: 30000 });
  await page.keyboard.press("F4");
  // Every "press a key" on the way (printer ready, change paper) gets one.
  let got = null;
  download.then((d) => (got = d));
  for (let i = 0; i < 40 && !got; ++i) {
    const rows = await h.rows(page);
    if (rows.some((r) => r.includes("Taste drücken"))) await page.keyboard.press("x");
    await new Promise((r) => setTimeout(r, 250));
  }
  const file = await download;
  const saved = path.join(env.server.dir, "heruntergeladen.pdf");
  await file.saveAs(saved);
  const bytes = fs.readFileSync(saved);
  assert.equal(bytes.subarray(0, 5).toString("latin1"), "%PDF-");
  const text = h.pdfText(saved);
  assert.match(text, /ÜBUNGSBOGEN Nr/);
  // The task the sheet showed is on the paper.
  const numbers = sheet.slice(2, 20).map((row) => row.slice(10)).join(" ").match(/\d+(\.\d+)?/g);
  assert.ok(numbers && numbers.length >= 2, sheet.join("\n"));
  for (const n of numbers) assert.ok(text.includes(n), `${n} of the sheet in the PDF`);
  // The very file in the class directory, and the link that offers it again.
  const written = fs.readdirSync(env.server.dir).filter((n) => n.endsWith(".pdf") && n !== "heruntergeladen.pdf");
  assert.deepEqual(written, [file.suggestedFilename()]);
  assert.ok(fs.readFileSync(path.join(env.server.dir, written[0])).equals(bytes));
  const link = page.locator("#kalviren-download-link");
  assert.ok(await link.isVisible());
  assert.equal(await link.textContent(), "Ausdruck herunterladen");
  await page.context().close();
});
