"use strict";
// Sessions: a reload reattaches to the running program with its screen, field
// contents included; two pupils at once are two programs and two records.
const { test } = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const h = require("./harness.js");

const env = h.withServerAndBrowser();

test("a reload reattaches to the same program and shows the screen as it was", async () => {
  const page = await h.openPage(env.browser, env.server.url);
  await h.waitForText(page, h.MENU);
  await page.keyboard.press("1");
  await h.waitForText(page, "Gib bitte deinen Namen ein :");
  await h.typeKeys(page, "Jürg");
  const before = await h.waitForScreen(page, (r) => r[14].includes("Jürg"), "the typed name");
  await page.reload();
  const after = await h.waitForScreen(page, (r) => r[14].includes("Jürg"), "the name after the reload");
  assert.deepEqual(after, before);
  // The same field goes on where it was.
  await h.typeKeys(page, "en");
  await h.waitForScreen(page, (r) => r[14].includes("Jürgen"), "the name typed on");
  await page.context().close();
});

// Level 1 as `name`, the task given up, the run stored.
async function practise(page, name) {
  await h.startExercise(page, name);
  await page.keyboard.press("Escape");
  await h.waitForText(page, "noch eine Rechnung ?");
  await page.keyboard.press("n");
  await h.waitForText(page, h.MENU);
}

test("two pages at once are two sessions and leave two records", async () => {
  const [anna, berta] = await Promise.all([h.openPage(env.browser, env.server.url), h.openPage(env.browser, env.server.url)]);
  await Promise.all([practise(anna, "Anna"), practise(berta, "Berta")]);
  for (const name of ["Anna", "Berta"]) {
    const record = fs.readFileSync(path.join(env.server.dir, `${name}.erg`), "latin1");
    assert.match(record, new RegExp(`^"${name}","leicht","[0-9.]{8}","\\d\\d:\\d\\d","\\d\\d:\\d\\d",1,0,1,0\\r\\n$`));
  }
  await anna.context().close();
  await berta.context().close();
});

test("a second tab of the same session takes over, and the first says so and stays", async () => {
  const first = await h.openPage(env.browser, env.server.url);
  await h.waitForText(first, h.MENU);
  const second = await first.context().newPage();
  await second.goto(env.server.url);
  await h.waitForText(second, h.MENU);
  await first.locator("#kalviren-notice").waitFor({ state: "visible", timeout: 10000 });
  assert.ok((await first.textContent("#kalviren-notice-text")).length > 0);
  assert.equal(await first.locator("#kalviren-reload").isVisible(), false);
  // It does not take the session back by itself.
  await new Promise((r) => setTimeout(r, 1500));
  assert.equal(await second.locator("#kalviren-notice").isVisible(), false);
  await first.context().close();
});
