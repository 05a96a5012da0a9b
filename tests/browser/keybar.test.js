"use strict";
// The key bar for devices without F-keys: F1 and Esc by tap, the sticky Alt.
const { test } = require("node:test");
const assert = require("node:assert/strict");
const h = require("./harness.js");

const env = h.withServerAndBrowser();

const bar = (page, key) => page.locator(`#kalviren-keys button[data-key="${key}"]`);

test("the key bar holds every key the page offers", async () => {
  const page = await h.openPage(env.browser, env.server.url);
  const keys = await page.$$eval("#kalviren-keys button[data-key]", (b) => b.map((e) => e.dataset.key));
  const fKeys = Array.from({ length: 10 }, (_, i) => `F${i + 1}`);
  assert.deepEqual(keys, [...fKeys, "Esc", "Tab", "Enter", "PgUp", "PgDn", "Up", "Down", "Left", "Right", "Alt"]);
  assert.equal(await page.locator("#kalviren-text > *").count(), 25);
  await page.context().close();
});

test("the bar's F1 opens the manual, its PgDn turns a page and its Esc leaves it", async () => {
  const page = await h.openPage(env.browser, env.server.url);
  const menu = await h.waitForText(page, h.MENU);
  await bar(page, "F1").click();
  const first = await h.waitForScreen(page, (r) => r[0].includes("Das HANDBUCH"), "the manual");
  await bar(page, "PgDn").click();
  await h.waitForScreen(page, (r) => r.join() !== first.join(), "the next page");
  await bar(page, "Esc").click();
  await h.waitForScreen(page, (r) => r.join("\n") === menu.join("\n"), "the menu again");
  await page.context().close();
});

test("a tap on Alt arms it for the next key only: Alt, then X ends the program at the main menu", async () => {
  const page = await h.openPage(env.browser, env.server.url);
  await h.waitForText(page, h.MENU);
  const alt = bar(page, "Alt");
  await alt.click();
  assert.equal(await alt.getAttribute("aria-pressed"), "true");
  await alt.click();
  assert.equal(await alt.getAttribute("aria-pressed"), "false", "a second tap disarms it");
  await alt.click();
  await page.keyboard.press("x");
  assert.equal(await alt.getAttribute("aria-pressed"), "false");
  const notice = page.locator("#kalviren-notice");
  await notice.waitFor({ state: "visible", timeout: 10000 });
  assert.ok((await page.textContent("#kalviren-notice-text")).length > 0);
  assert.ok(await page.locator("#kalviren-reload").isVisible(), "the program ended: Neu laden");
  await page.context().close();
});

test("the keyboard's Alt+X and F1 reach the program, and the browser's own actions stay away", async () => {
  const page = await h.openPage(env.browser, env.server.url);
  await h.waitForText(page, h.MENU);
  const prevented = await page.evaluate(() => {
    const seen = {};
    document.addEventListener("keydown", (e) => (seen[e.key + (e.altKey ? "+alt" : "")] = e.defaultPrevented));
    window.__seen = seen;
    return true;
  });
  assert.ok(prevented);
  await page.keyboard.press("F1");
  await h.waitForScreen(page, (r) => r[0].includes("Das HANDBUCH"), "the manual");
  await page.keyboard.press("Escape");
  await h.waitForText(page, h.MENU);
  await page.keyboard.press("F5");
  await page.keyboard.press("F10");
  await page.keyboard.press("Tab");
  await page.keyboard.press("Backspace");
  await page.keyboard.press("Alt+KeyX");
  const seen = await page.evaluate(() => window.__seen);
  for (const key of ["F1", "F5", "F10", "Tab", "Backspace", "x+alt"]) assert.equal(seen[key], true, key);
  await page.locator("#kalviren-notice").waitFor({ state: "visible", timeout: 10000 });
  await page.context().close();
});
