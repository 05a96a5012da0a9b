"use strict";
// A server with room for one session: the next page says so in German.
const { test, before, after } = require("node:test");
const assert = require("node:assert/strict");
const h = require("./harness.js");

let server, browser;
before(async () => {
  server = await h.startServer({ args: ["--sitzungen", "1"] });
  browser = await h.launchBrowser();
});
after(async () => {
  await browser?.close();
  await server?.stop();
});

test("past the session cap the page shows the server's German message", async () => {
  const first = await h.openPage(browser, server.url);
  await h.waitForText(first, h.MENU);
  const second = await h.openPage(browser, server.url);
  await second.locator("#kalviren-notice").waitFor({ state: "visible", timeout: 15000 });
  const shown = await second.textContent("#kalviren-notice-text");
  const response = await fetch(server.url + "platz");
  assert.equal(response.status, 503);
  assert.equal(shown, (await response.text()).trim());
  assert.ok(shown.length > 0);
  await first.context().close();
  await second.context().close();
});
