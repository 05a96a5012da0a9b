"use strict";
// A pupil at the page: a name with umlauts, a task to its praise, the record
// in the class directory; the manual and back; a click on a key cap; a tablet's
// keyboard.
const { test } = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const h = require("./harness.js");
const { solve } = require("./task.js");

const env = h.withServerAndBrowser();

const two = (n) => String(n).padStart(2, "0");
const clock = (d) => `${two(d.getHours())}:${two(d.getMinutes())}`;
const minutesBetween = (from, to) => {
  const out = [];
  for (let t = new Date(from); t <= to; t = new Date(t.getTime() + 60000)) out.push(clock(t));
  out.push(clock(to));
  return out;
};

test("a pupil named with umlauts plays a task to its praise and the record lands as the terminal writes it", async () => {
  const page = await h.openPage(env.browser, env.server.url);
  const started = new Date();
  started.setSeconds(0, 0);
  await h.startExercise(page, "Jürgen Öz");
  let screen = await h.rows(page);
  assert.match(screen[2], /Jürgen Öz/);
  const task = solve(screen[8], screen[9]);

  await h.writeTask(page, task);
  const praise = /(RICHTIG|SPITZE|GEIL !!|KLASSE|SUPER|BRAVO|JAWOHL|STIMMT GENAU|SO IST'S|WEITER SO) ► Taste drücken ◄/;
  await h.waitForScreen(page, (r) => praise.test(r[23]), "praise");
  await page.keyboard.press("x");
  screen = await h.waitForText(page, "noch eine Rechnung ?");
  assert.match(screen[5], /bisher richtig +1 /);
  await page.keyboard.press("n");
  await h.waitForText(page, h.MENU);
  const ended = new Date();

  assert.deepEqual(h.resultFiles(env.server.dir), ["Jürgen-Ö.erg"]);
  const record = fs.readFileSync(path.join(env.server.dir, "Jürgen-Ö.erg")).toString("latin1");
  // CP437: ü 81h, Ö 99h; date and times in the program's local time.
  const m = /^"J\x81rgen \x99z","leicht","(\d\d\.\d\d\.\d\d)","(\d\d:\d\d)","(\d\d:\d\d)",1,1,0,100\r\n$/.exec(record);
  assert.ok(m, JSON.stringify(record));
  const today = `${two(ended.getDate())}.${two(ended.getMonth() + 1)}.${two(ended.getFullYear() % 100)}`;
  assert.equal(m[1], today);
  const window = minutesBetween(started, ended);
  assert.ok(window.includes(m[2]) && window.includes(m[3]) && m[2] <= m[3], `${m[2]}-${m[3]} not in ${window}`);
  await page.context().close();
});

test("F1 opens the manual over the exercise screen and Esc brings it back as it was", async () => {
  const page = await h.openPage(env.browser, env.server.url);
  await h.startExercise(page, "Tom");
  await h.typeKeys(page, "250/2");
  const before = await h.waitForScreen(page, (r) => r[11].includes("250 / 2"), "the typed line");
  await page.keyboard.press("F1");
  await h.waitForScreen(page, (r) => r[0].includes("Das HANDBUCH"), "the manual");
  await page.keyboard.press("Escape");
  await h.waitForScreen(page, (r) => r.join("\n") === before.join("\n"), "the screen as before");
  await page.context().close();
});

// A cell's centre in the page's own coordinates (1-based row and column).
async function clickCell(page, row, column, columns = 80) {
  const box = await page.locator("#kalviren-canvas").boundingBox();
  await page.mouse.click(box.x + ((column - 0.5) / columns) * box.width, box.y + ((row - 0.5) / 25) * box.height);
}

test("a click on a key cap of the menu acts as its key", async () => {
  const page = await h.openPage(env.browser, env.server.url);
  const menu = await h.waitForText(page, h.MENU);
  // The cap of entry 1 covers columns 20-26 of row 15.
  assert.match(menu[14].slice(19, 26), /1/);
  await clickCell(page, 15, 23);
  await h.waitForText(page, "Gib bitte deinen Namen ein :");
  await page.context().close();
});

test("a tablet's keyboard types through the hidden input, compositions included", async () => {
  const page = await h.openPage(env.browser, env.server.url, { width: 800, height: 700 }, { hasTouch: true, isMobile: true });
  await h.waitForText(page, h.MENU);
  await page.evaluate(() => document.activeElement.blur());
  const box = await page.locator("#kalviren-canvas").boundingBox();
  // A tap outside any key cap focuses the input.
  await page.touchscreen.tap(box.x + 5, box.y + 5);
  assert.equal(await page.evaluate(() => document.activeElement.id), "kalviren-input");
  await page.keyboard.insertText("1");
  await h.waitForText(page, "Gib bitte deinen Namen ein :");
  const cdp = await page.context().newCDPSession(page);
  // An on-screen keyboard composes a word, changes it, then commits it.
  await cdp.send("Input.imeSetComposition", { text: "Mü", selectionStart: 2, selectionEnd: 2 });
  await cdp.send("Input.imeSetComposition", { text: "Mül", selectionStart: 3, selectionEnd: 3 });
  await cdp.send("Input.imeSetComposition", { text: "Möl", selectionStart: 3, selectionEnd: 3 });
  await cdp.send("Input.insertText", { text: "Möller" });
  await h.waitForScreen(page, (r) => r[14].includes("Möller") && !r[14].includes("Möllerl"), "the composed name");
  await page.keyboard.press("Backspace");
  await h.waitForScreen(page, (r) => r[14].includes("Mölle ") || /Mölle$/.test(r[14].trimEnd()), "one letter less");
  assert.equal(await page.inputValue("#kalviren-input"), "");
  await page.context().close();
});

test("a German keyboard's umlauts and ß arrive once each, and AltGr's characters are no Alt keys", async () => {
  const page = await h.openPage(env.browser, "about:blank");
  const sent = [];
  page.on("websocket", (ws) => ws.on("framesent", ({ payload }) => sent.push([...Buffer.from(payload)])));
  await page.goto(env.server.url);
  await h.waitForText(page, h.MENU);
  await page.keyboard.press("1");
  await h.waitForText(page, "Gib bitte deinen Namen ein :");
  const cdp = await page.context().newCDPSession(page);
  const keys = [
    { key: "ä", code: "Quote" }, { key: "ö", code: "Semicolon" }, { key: "ü", code: "BracketLeft" },
    { key: "ß", code: "Minus" }, { key: "Ä", code: "Quote", modifiers: 8 }, { key: "Ö", code: "Semicolon", modifiers: 8 },
    { key: "Ü", code: "BracketLeft", modifiers: 8 },
    // AltGr+Q on a German keyboard: Ctrl and Alt held, the key is "@".
    { key: "@", code: "KeyQ", modifiers: 3 },
  ];
  for (const k of keys) {
    await cdp.send("Input.dispatchKeyEvent", { type: "keyDown", text: k.key, unmodifiedText: k.key, ...k });
    await cdp.send("Input.dispatchKeyEvent", { type: "keyUp", ...k });
  }
  await h.waitForScreen(page, (r) => r[14].includes("äöüßÄÖÜ "), "the letters, each once");
  // CP437 key records; "@" as a character (the name field takes none).
  const records = sent.filter((m) => m[0] === 0x10 || m[0] === 0x11).slice(-8);
  assert.deepEqual(records, [[0x10, 0x84], [0x10, 0x94], [0x10, 0x81], [0x10, 0xe1], [0x10, 0x8e], [0x10, 0x99], [0x10, 0x9a], [0x10, 0x40]]);
  await page.context().close();
});

test("a wrong calculation line beeps through Web Audio: a square wave of the record's pitch and length", async () => {
  const context = await env.browser.newContext({ viewport: { width: 1300, height: 900 } });
  await context.addInitScript(() => {
    window.__tones = [];
    const create = AudioContext.prototype.createOscillator;
    AudioContext.prototype.createOscillator = function () {
      const o = create.call(this);
      const start = o.start.bind(o), stop = o.stop.bind(o);
      const tone = {};
      o.start = (t) => ((tone.type = o.type), (tone.frequency = o.frequency.value), (tone.start = t), start(t));
      o.stop = (t) => ((tone.length = t - tone.start), window.__tones.push(tone), stop(t));
      return o;
    };
  });
  const page = await context.newPage();
  const beeps = [];
  page.on("websocket", (ws) =>
    ws.on("framereceived", ({ payload }) => {
      const b = Buffer.from(payload);
      if (b[0] === 0x05) beeps.push({ frequency: b.readUInt16LE(1), length: b.readUInt16LE(3) / 1000 });
    }),
  );
  await page.goto(env.server.url);
  await h.startExercise(page, "Tom");
  await h.typeKeys(page, "1/1=2");
  await page.keyboard.press("Enter");
  await page.waitForFunction(() => window.__tones.length > 0, null, { timeout: 10000 });
  const tones = await page.evaluate(() => window.__tones);
  assert.ok(beeps.length > 0, "a beep record came");
  assert.equal(tones[0].type, "square");
  assert.equal(tones[0].frequency, beeps[0].frequency);
  assert.ok(Math.abs(tones[0].length - beeps[0].length) < 0.002, `${tones[0].length} s for ${beeps[0].length} s`);
  await context.close();
});

test("the record of a run is byte for byte the one the terminal program writes for the same run", async () => {
  const name = "Ölaf Über";
  const tty = h.classDirectory();
  try {
    const { execFileSync } = require("node:child_process");
    execFileSync("python3", [path.join(__dirname, "terminal_run.py"), path.join(h.bin, "kalviren"), tty, name], { timeout: 60000 });
    const [file] = h.resultFiles(tty);
    assert.ok(file, "the terminal run left no record");
    const page = await h.openPage(env.browser, env.server.url);
    await h.startExercise(page, name);
    await page.keyboard.press("Escape");
    await h.waitForText(page, "noch eine Rechnung ?");
    await page.keyboard.press("n");
    await h.waitForText(page, h.MENU);
    const web = fs.readFileSync(path.join(env.server.dir, file));
    const terminal = fs.readFileSync(path.join(tty, file));
    // The clock may have moved on to the next minute between the two runs.
    const clockless = (b) => b.toString("latin1").replace(/"\d\d:\d\d","\d\d:\d\d"/, '"hh:mm","hh:mm"');
    assert.equal(clockless(web), clockless(terminal));
    assert.equal(web.length, terminal.length);
    await page.context().close();
  } finally {
    fs.rmSync(tty, { recursive: true, force: true });
  }
});
