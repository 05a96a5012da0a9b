"use strict";
// What the browser tests share: a server on a fresh class directory, Debian's
// chromium through playwright-core, and reading the screen back from the page.
const { spawn, execFileSync } = require("node:child_process");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const readline = require("node:readline");
const { chromium } = require("playwright-core");

const top = path.resolve(__dirname, "..", "..");
const build = path.resolve(process.env.KAL_BUILD_DIR || path.join(top, "build"));
const bin = path.join(build, "bin");

// Chromium from PATH (Debian installs /usr/bin/chromium), or KAL_CHROMIUM.
function chromiumPath() {
  if (process.env.KAL_CHROMIUM) return process.env.KAL_CHROMIUM;
  for (const name of ["chromium", "chromium-browser"]) {
    for (const dir of (process.env.PATH || "").split(path.delimiter)) {
      const candidate = path.join(dir, name);
      try {
        fs.accessSync(candidate, fs.constants.X_OK);
        return candidate;
      } catch {}
    }
  }
  throw new Error("no chromium on PATH (scripts/deps.sh installs it)");
}

function classDirectory() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "kal-browser-"));
  fs.copyFileSync(path.join(bin, "kalviren.doc"), path.join(dir, "kalviren.doc"));
  return dir;
}

// kalviren-web on a port of its own with the class "t" in a fresh directory.
async function startServer(options = {}) {
  const dir = options.dir || classDirectory();
  const args = ["--listen", "127.0.0.1:0", "--klasse", `t=${dir}`, ...(options.args || [])];
  const child = spawn(path.join(bin, "kalviren-web"), args, { stdio: ["ignore", "pipe", "pipe"] });
  let stderr = "";
  child.stderr.on("data", (d) => (stderr += d));
  const lines = readline.createInterface({ input: child.stdout });
  const base = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error("kalviren-web said nothing in 10 s: " + stderr)), 10000);
    child.once("exit", (code) => reject(new Error(`kalviren-web ended (${code}): ${stderr}`)));
    lines.on("line", (line) => {
      const m = /^kalviren-web: (http:\/\/\S+?)\/?$/.exec(line);
      if (!m) return;
      clearTimeout(timer);
      resolve(m[1]);
    });
  });
  const url = base + "/t/";
  const stop = async () => {
    if (child.exitCode === null && child.signalCode === null) {
      const ended = new Promise((resolve) => child.once("exit", resolve));
      child.kill("SIGTERM");
      const timer = setTimeout(() => child.kill("SIGKILL"), 5000);
      await ended;
      clearTimeout(timer);
    }
    if (!options.dir) fs.rmSync(dir, { recursive: true, force: true });
  };
  return { url, dir, child, stop, stderr: () => stderr };
}

async function launchBrowser() {
  return chromium.launch({
    executablePath: chromiumPath(),
    headless: true,
    args: [
      "--headless=new",
      "--disable-gpu",
      "--disable-quic",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
      "--no-first-run",
      "--autoplay-policy=no-user-gesture-required",
    ],
  });
}

// A pupil's own browser context (own cookies) on the page.
async function openPage(browser, url, viewport = { width: 1300, height: 900 }, options = {}) {
  const context = await browser.newContext({ viewport, acceptDownloads: true, ...options });
  const page = await context.newPage();
  await page.goto(url);
  return page;
}

// The 25 text rows as the page mirrors them.
function rows(page) {
  return page.$$eval("#kalviren-text > *", (elements) => elements.map((e) => e.textContent));
}

// Waits until `test(rows)` holds; fails with the last screen seen.
async function waitForScreen(page, test, what, seconds = 15) {
  const deadline = Date.now() + seconds * 1000;
  let last = [];
  for (;;) {
    last = await rows(page);
    if (test(last)) return last;
    if (Date.now() > deadline) throw new Error(`no ${what} on the screen:\n${last.join("\n")}`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

function waitForText(page, text, seconds) {
  return waitForScreen(page, (r) => r.some((row) => row.includes(text)), JSON.stringify(text), seconds);
}

// The files of a directory that end in .erg.
function resultFiles(dir) {
  return fs.readdirSync(dir).filter((n) => /\.erg$/i.test(n));
}

function pdfText(file) {
  return execFileSync("pdftotext", ["-layout", file, "-"]).toString();
}

module.exports = {
  top, build, bin, chromiumPath, classDirectory, startServer, launchBrowser, openPage, rows,
  waitForScreen, waitForText, resultFiles, pdfText,
};

// --- Pupils' steps ------------------------------------------------------------

const MENU = "- P R O Z E N T R E C H N E N";

async function typeKeys(page, text) {
  for (const ch of text) {
    if (/^[\x20-\x7e]$/.test(ch)) await page.keyboard.press(ch === " " ? "Space" : ch);
    else await page.keyboard.insertText(ch);
  }
}

// From the main menu to the exercise screen of level 1 as `name`.
async function startExercise(page, name) {
  await waitForText(page, MENU);
  await page.keyboard.press("1");
  await waitForText(page, "Gib bitte deinen Namen ein :");
  await typeKeys(page, name);
  await page.keyboard.press("Enter");
  await waitForText(page, "Mit welcher Schwierigkeitsstufe möchtest du üben ?");
  await page.keyboard.press("1");
  await page.keyboard.press("Enter");
  await waitForText(page, "Aufgabe Nr 1");
}

// A solved task (task.js) written on the exercise screen as a pupil writes
// it: the two calculation lines, then the answer.
async function writeTask(page, task) {
  await typeKeys(page, task.first);
  await page.keyboard.press("Enter");
  await waitForScreen(page, (r) => r[11].includes(" = "), "the first line taken");
  await typeKeys(page, task.second);
  await page.keyboard.press("Enter");
  await waitForScreen(page, (r) => r[23].includes("Nachkommastellen:"), "the answer box");
  await typeKeys(page, task.answer);
  await page.keyboard.press("Enter");
}

module.exports.MENU = MENU;
module.exports.writeTask = writeTask;
module.exports.typeKeys = typeKeys;
module.exports.startExercise = startExercise;

// A server and a browser for the tests of one file, started before the first
// and ended after the last: `const env = withServerAndBrowser();`, then
// env.server and env.browser inside the tests.
function withServerAndBrowser(options = {}) {
  const { before, after } = require("node:test");
  const env = {};
  before(async () => {
    env.server = await startServer(options);
    env.browser = await launchBrowser();
  });
  after(async () => {
    await env.browser?.close();
    await env.server?.stop();
  });
  return env;
}
module.exports.withServerAndBrowser = withServerAndBrowser;
