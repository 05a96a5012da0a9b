"use strict";
// The canvas shows the window front end's picture cell for cell: the page's
// pixels against the window renderer's frame for the same cells (read here
// from the bytes on the wire), at 80 and at 40 columns, at whole scales.
const { test } = require("node:test");
const assert = require("node:assert/strict");
const { execFileSync } = require("node:child_process");
const h = require("./harness.js");

const renderPage = process.env.KAL_RENDER_PAGE || `${h.build}/tests/render_page`;

const env = h.withServerAndBrowser();

// The text page as the program sent it: an independent reading of the records.
function wireScreen(page) {
  const s = { columns: 80, cells: Buffer.alloc(80 * 25 * 2), cursor: -1, visible: false, last: Date.now() };
  page.on("websocket", (ws) =>
    ws.on("framereceived", ({ payload }) => {
      const b = Buffer.from(payload);
      s.last = Date.now();
      for (let at = 0; at < b.length; ) {
        const tag = b[at];
        if (tag === 0x01) {
          s.columns = b[at + 2];
          s.cells = Buffer.alloc(s.columns * 50);
          s.visible = false;
          at += 4;
        } else if (tag === 0x02) {
          b.copy(s.cells, 0, at + 1, at + 1 + s.cells.length);
          at += 1 + s.cells.length;
        } else if (tag === 0x03) {
          const v = b.readUInt16LE(at + 1);
          s.cursor = v & 0x7fff;
          s.visible = (v & 0x8000) !== 0;
          at += 3;
        } else if (tag >= 0x40 && tag <= 0x7f) {
          const n = (tag & 0x1f) + 1, first = b.readUInt16LE(at + 1);
          b.copy(s.cells, first * 2, at + 3, at + 3 + n * 2);
          if (tag & 0x20) s.cursor = first + n;
          at += 3 + n * 2;
        } else if (tag === 0x04) {
          const first = b.readUInt16LE(at + 1), n = b.readUInt16LE(at + 3);
          b.copy(s.cells, first * 2, at + 5, at + 5 + n * 2);
          at += 5 + n * 2;
        } else {
          break;
        }
      }
    }),
  );
  return s;
}

async function quiet(s, ms = 600) {
  while (Date.now() - s.last < ms) await new Promise((r) => setTimeout(r, 100));
}

// The canvas as palette indices of the 640 x 400 page; 255 where a page pixel's
// square of canvas pixels is not one palette colour.
async function canvasIndices(page) {
  const base64 = await page.evaluate(async () => {
    const palette = new Uint8Array(await (await fetch("palette.bin")).arrayBuffer());
    const canvas = document.getElementById("kalviren-canvas");
    const scale = canvas.width / 640;
    if (!Number.isInteger(scale) || canvas.height !== 400 * scale) return "scale " + canvas.width + "x" + canvas.height;
    const data = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
    const index = new Map();
    for (let i = 0; i < 16; ++i) index.set((palette[i * 3] << 16) | (palette[i * 3 + 1] << 8) | palette[i * 3 + 2], i);
    const out = new Uint8Array(640 * 400);
    const rgb = (x, y) => {
      const at = (y * canvas.width + x) * 4;
      return (data[at] << 16) | (data[at + 1] << 8) | data[at + 2];
    };
    for (let y = 0; y < 400; ++y)
      for (let x = 0; x < 640; ++x) {
        const c = rgb(x * scale, y * scale);
        let same = index.has(c);
        for (let dy = 0; dy < scale && same; ++dy)
          for (let dx = 0; dx < scale && same; ++dx) same = rgb(x * scale + dx, y * scale + dy) === c;
        out[y * 640 + x] = same ? index.get(c) : 255;
      }
    let text = "";
    for (let i = 0; i < out.length; i += 8192) text += String.fromCharCode(...out.subarray(i, i + 8192));
    return btoa(text);
  });
  if (base64.startsWith("scale")) assert.fail(base64);
  return Buffer.from(base64, "base64");
}

// Compares the canvas with both blink phases of the window's frame.
async function assertCanvasIsTheWindows(page, s) {
  await quiet(s);
  const frames = execFileSync(renderPage, [String(s.columns), String(s.visible ? s.cursor : -1)], {
    input: s.cells,
    maxBuffer: 4 << 20,
  });
  const on = frames.subarray(0, 256000), off = frames.subarray(256000);
  const shown = await canvasIndices(page);
  if (shown.equals(on) || shown.equals(off)) return;
  const cellWidth = 640 / s.columns;
  const wrong = new Set();
  for (let i = 0; i < shown.length; ++i)
    if (shown[i] !== on[i] && shown[i] !== off[i])
      wrong.add(`row ${Math.floor(i / 640 / 16) + 1} column ${Math.floor((i % 640) / cellWidth) + 1}`);
  assert.fail(`${wrong.size} cells differ from the window's picture: ${[...wrong].slice(0, 10).join("; ")}`);
}

test("at 80 columns the canvas is the window's picture of the main menu, cell for cell", async () => {
  const page = await h.openPage(env.browser, "about:blank");
  const s = wireScreen(page);
  await page.goto(env.server.url);
  await h.waitForText(page, h.MENU);
  assert.equal(s.columns, 80);
  await assertCanvasIsTheWindows(page, s);
  await page.context().close();
});

test("at 40 columns every cell is drawn twice as wide, the cursor and blink as the window's", async () => {
  const page = await h.openPage(env.browser, "about:blank");
  const s = wireScreen(page);
  await page.goto(env.server.url);
  await h.startExercise(page, "Tom");
  await h.typeKeys(page, "250/2");
  await h.waitForScreen(page, (r) => r[11].includes("250 / 2"), "the typed line");
  assert.equal(s.columns, 40);
  assert.ok(s.visible, "the cursor stands in the calculation line");
  // Both phases of the cursor's blink, each as the window draws it.
  await assertCanvasIsTheWindows(page, s);
  await new Promise((r) => setTimeout(r, 270));
  await assertCanvasIsTheWindows(page, s);
  await page.context().close();
});

test("at a device pixel ratio of 2 the canvas takes whole device pixels and keeps black margins", async () => {
  const context = await env.browser.newContext({ viewport: { width: 900, height: 700 }, deviceScaleFactor: 2 });
  const page = await context.newPage();
  const s = wireScreen(page);
  await page.goto(env.server.url);
  await h.waitForText(page, h.MENU);
  const size = await page.evaluate(() => {
    const c = document.getElementById("kalviren-canvas");
    const r = c.getBoundingClientRect();
    const screen = document.getElementById("kalviren-screen").getBoundingClientRect();
    return { width: c.width, height: c.height, css: r.width, screenWidth: screen.width, screenHeight: screen.height };
  });
  assert.equal(size.width % 640, 0);
  assert.equal(size.height, (size.width / 640) * 400);
  assert.equal(size.css * 2, size.width);
  // The largest whole factor: one more would not fit.
  const factor = size.width / 640;
  assert.ok(640 * (factor + 1) > size.screenWidth * 2 || 400 * (factor + 1) > size.screenHeight * 2);
  await assertCanvasIsTheWindows(page, s);
  await context.close();
});
