"use strict";
// Figures of the browser front end beside the terminal's, with the goals:
// memory of a session, bytes on the wire for a typed character and for the
// exercise screen, and the time from a key to the canvas in Chromium.
// Figures only: nothing here fails on a figure.
//   node bench/web_figures/web_figures.js [--keys N] [--sessions N]
const fs = require("node:fs");
const path = require("node:path");
const { spawn } = require("node:child_process");
const h = require("../../tests/browser/harness.js");

const option = (name, fallback) => {
  const at = process.argv.indexOf(name);
  return at > 0 ? Number(process.argv[at + 1]) : fallback;
};
const keyCount = option("--keys", 200);
const sessionCount = option("--sessions", 5);
const problems = [];

const median = (v) => quantile(v, 0.5);
function quantile(values, q) {
  if (!values.length) return NaN;
  const s = [...values].sort((a, b) => a - b);
  const at = (s.length - 1) * q, lo = Math.floor(at), hi = Math.ceil(at);
  return s[lo] + (s[hi] - s[lo]) * (at - lo);
}

function pssKilobytes(pid) {
  try {
    const m = /^Pss:\s+(\d+) kB/m.exec(fs.readFileSync(`/proc/${pid}/smaps_rollup`, "utf8"));
    return m ? Number(m[1]) : NaN;
  } catch {
    return NaN;
  }
}

function childrenOf(pid) {
  const out = [];
  for (const entry of fs.readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, "utf8");
      const ppid = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
      if (ppid === pid) out.push(Number(entry));
    } catch {}
  }
  return out;
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const frameBytes = (n) => n + (n < 126 ? 2 : n < 65536 ? 4 : 10);

// Bytes from the server to the page, frame headers included.
function countWire(page) {
  const wire = { bytes: 0, last: Date.now() };
  page.on("websocket", (ws) =>
    ws.on("framereceived", ({ payload }) => {
      wire.bytes += frameBytes(Buffer.byteLength(payload));
      wire.last = Date.now();
    }),
  );
  return wire;
}

async function quiet(wire, ms = 400) {
  await sleep(50);
  while (Date.now() - wire.last < ms) await sleep(50);
}

async function wireCost(page, wire, act) {
  await quiet(wire);
  const before = wire.bytes;
  await act();
  await quiet(wire);
  return wire.bytes - before;
}

// Time from a key's keydown to the canvas drawn from the program's answer
// (a draw inside a message of the socket, so the blink's own draws do not count).
const LATENCY_PROBE = `
  window.__kal = { down: 0, drawn: 0 };
  addEventListener("keydown", (e) => { window.__kal.down = e.timeStamp; window.__kal.drawn = 0; }, true);
  let inMessage = false;
  const add = WebSocket.prototype.addEventListener;
  WebSocket.prototype.addEventListener = function (type, listener, ...rest) {
    if (type !== "message") return add.call(this, type, listener, ...rest);
    return add.call(this, type, function (e) { inMessage = true; try { return listener.call(this, e); } finally { inMessage = false; } }, ...rest);
  };
  const draw = CanvasRenderingContext2D.prototype.drawImage;
  CanvasRenderingContext2D.prototype.drawImage = function (...args) {
    const result = draw.apply(this, args);
    if (inMessage && this.canvas.id === "kalviren-canvas" && !window.__kal.drawn) window.__kal.drawn = performance.now();
    return result;
  };`;

async function keyLatencies(browser, url) {
  const context = await browser.newContext({ viewport: { width: 1300, height: 900 } });
  await context.addInitScript(LATENCY_PROBE);
  const page = await context.newPage();
  await page.goto(url);
  await h.waitForText(page, h.MENU);
  await page.keyboard.press("1");
  await h.waitForText(page, "Gib bitte deinen Namen ein :");
  const times = [];
  for (let i = 0; i < keyCount; ++i) {
    await page.keyboard.press(i % 2 ? "Backspace" : "a");
    try {
      await page.waitForFunction(() => window.__kal.drawn > 0, null, { timeout: 2000 });
      times.push(await page.evaluate(() => window.__kal.drawn - window.__kal.down));
    } catch {
      problems.push(`key ${i + 1}: no drawing within 2 s`);
    }
  }
  await context.close();
  return times;
}

async function wireFigures(browser, url) {
  const context = await browser.newContext({ viewport: { width: 1300, height: 900 } });
  const page = await context.newPage();
  const wire = countWire(page);
  await page.goto(url);
  await h.waitForText(page, h.MENU);
  await page.keyboard.press("1");
  await h.waitForText(page, "Gib bitte deinen Namen ein :");
  const typed80 = [];
  for (const ch of "Thomas") typed80.push(await wireCost(page, wire, () => page.keyboard.press(ch)));
  typed80.shift();  // the first sets the field up
  await page.keyboard.press("Enter");
  await h.waitForText(page, "Mit welcher Schwierigkeitsstufe möchtest du üben ?");
  await page.keyboard.press("1");
  const exercise = await wireCost(page, wire, async () => {
    await page.keyboard.press("Enter");
    await h.waitForText(page, "Aufgabe Nr 1");
  });
  const typed40 = [];
  for (const ch of "250/20") typed40.push(await wireCost(page, wire, () => page.keyboard.press(ch)));
  typed40.shift();
  const attach = await wireCost(page, wire, async () => {
    await page.reload();
    await h.waitForText(page, "Aufgabe Nr 1");
  });
  await context.close();
  return { typed80: median(typed80), typed40: median(typed40), exercise, attach };
}

async function webMemory(browser, server) {
  const serverPid = server.child.pid;
  await sleep(500);
  const idle = pssKilobytes(serverPid);
  const contexts = [];
  for (let i = 0; i < sessionCount; ++i) {
    const context = await browser.newContext();
    const page = await context.newPage();
    await page.goto(server.url);
    await h.waitForText(page, h.MENU);
    contexts.push(context);
  }
  await sleep(1500);
  const programs = childrenOf(serverPid).map(pssKilobytes).filter((v) => v > 0);
  const busy = pssKilobytes(serverPid);
  for (const c of contexts) await c.close();
  if (programs.length !== sessionCount) problems.push(`${programs.length} programs found for ${sessionCount} pages`);
  return { program: median(programs), share: (busy - idle) / sessionCount, idle };
}

async function terminalMemory() {
  const child = spawn("python3", [path.join(__dirname, "pty_sessions.py"), path.join(h.bin, "kalviren"),
    path.join(h.bin, "kalviren.doc"), String(sessionCount)], { stdio: ["pipe", "pipe", "inherit"] });
  let out = "";
  child.stdout.on("data", (d) => (out += d));
  const deadline = Date.now() + 30000;
  while (out.split("\n").filter(Boolean).length < sessionCount && Date.now() < deadline) await sleep(100);
  const pss = out.split("\n").filter(Boolean).map((p) => pssKilobytes(Number(p))).filter((v) => v > 0);
  child.stdin.end();
  await new Promise((r) => child.once("exit", r));
  if (pss.length !== sessionCount) problems.push(`${pss.length} terminal sessions measured of ${sessionCount}`);
  return median(pss);
}

function row(figure, web, terminal, ratio, goal) {
  console.log(`| ${figure.padEnd(52)} | ${web.padStart(10)} | ${terminal.padStart(10)} | ${ratio.padStart(5)} | ${goal} |`);
}
const fmt = (v, unit, digits = 0) => (Number.isFinite(v) ? `${v.toFixed(digits)} ${unit}` : "-");
const goal = (text, value, met) => (Number.isFinite(value) ? `${text}: ${met ? "met" : "MISSED"}` : `${text}: not measured`);

(async () => {
  const server = await h.startServer({ args: ["--sitzungen", String(sessionCount + 5)] });
  const browser = await h.launchBrowser();
  let memory = {}, terminal = NaN, wire = {}, times = [];
  try {
    memory = await webMemory(browser, server);
    terminal = await terminalMemory();
    wire = await wireFigures(browser, server.url);
    times = await keyLatencies(browser, server.url);
  } catch (e) {
    problems.push(String(e && e.message ? e.message : e).split("\n")[0]);
  } finally {
    await browser.close();
    await server.stop();
  }
  const session = memory.program + memory.share;
  const ratio = session / terminal;
  console.log(`KALVIREN in Chromium ${await chromiumVersion()} beside the terminal, ${new Date().toISOString()}`);
  console.log(`${sessionCount} sessions at once at the main menu for the memory; ${keyCount} keys in the name field for the latency`);
  row("figure", "web", "terminal", "ratio", "goal");
  console.log(`|${"-".repeat(54)}|${"-".repeat(12)}|${"-".repeat(12)}|${"-".repeat(7)}|------|`);
  row("session memory: program PSS + server's share", fmt(session, "kB"), fmt(terminal, "kB"),
    Number.isFinite(ratio) ? ratio.toFixed(2) : "-", goal("at most 1.25 x terminal", ratio, ratio <= 1.25));
  row("  the program's PSS", fmt(memory.program, "kB"), "", "", "");
  row("  the server's PSS per session (idle: " + fmt(memory.idle, "kB") + ")", fmt(memory.share, "kB"), "", "", "");
  row("typed character, 80-column name field (with header)", fmt(wire.typed80, "B"), "", "", goal("at most 8 B", wire.typed80, wire.typed80 <= 8));
  row("typed character, 40-column calculation line", fmt(wire.typed40, "B"), "", "", goal("at most 8 B", wire.typed40, wire.typed40 <= 8));
  row("exercise screen (level's Enter to the task)", fmt(wire.exercise, "B"), "", "", "terminal's goal: at most 2800 B");
  row("whole exercise screen when a page attaches", fmt(wire.attach, "B"), "", "", "");
  const p50 = median(times), p90 = quantile(times, 0.9);
  row(`key to canvas, median of ${times.length} keys`, fmt(p50, "ms", 1), "", "", goal("below 16.7 ms", p50, p50 < 16.7));
  row(`key to canvas, 90th percentile`, fmt(p90, "ms", 1), "", "", "");
  for (const p of problems) console.log(`problem: ${p}`);
})();

async function chromiumVersion() {
  try {
    return require("node:child_process").execFileSync(h.chromiumPath(), ["--version"], { stdio: ["ignore", "pipe", "ignore"] }).toString().trim().split(" ")[1];
  } catch {
    return "?";
  }
}
