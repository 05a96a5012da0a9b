"use strict";
// A server with room for one session: the next page says so in German.
const { test } = require("node:test");
const assert = require("node:assert/strict");
const h = require("./harness.js");

const env = h.withServerAndBrowser({ args: ["--sitzungen", "1"] });

test("past the session cap the page shows the server's German message", async () => {
  const first = await h.openPage(env.browser, env.server.url);
  await h.waitForText(first, h.MENU);
  const second = await h.openPage(env.browser, env.server.url);
  await second.locator("#kalviren-notice").waitFor({ state: "visible", timeout: 15000 });
  const shown = await second.textContent("#kalviren-notice-text");
  const response = await fetch(env.server.url + "platz");
  assert.equal(response.status, 503);
  assert.equal(shown, (await response.text()).trim());
  assert.ok(shown.length > 0);
  await first.context().close();
  await second.context().close();
});
