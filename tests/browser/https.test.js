"use strict";
// The pupil's page as a school serves it: Debian's nginx with the README's
// configuration (packaging/nginx-kalviren.conf, its paths and ports filled in
// for the test) and a certificate made for the test, in front of kalviren-web
// with --proxy. A pupil plays a task over https; the cookie is Secure there.
const { test, before, after } = require("node:test");
const assert = require("node:assert/strict");
const { spawn, execFileSync } = require("node:child_process");
const fs = require("node:fs");
const net = require("node:net");
const os = require("node:os");
const path = require("node:path");
const h = require("./harness.js");
const { solve } = require("./task.js");

const nginxBinary = process.env.KAL_NGINX || "/usr/sbin/nginx";
const env = {};

function freePort() {
  return new Promise((resolve, reject) => {
    const probe = net.createServer();
    probe.once("error", reject);
    probe.listen(0, "127.0.0.1", () => {
      const { port } = probe.address();
      probe.close(() => resolve(port));
    });
  });
}

async function listening(port, seconds = 10) {
  const deadline = Date.now() + seconds * 1000;
  for (;;) {
    const open = await new Promise((resolve) => {
      const socket = net.connect(port, "127.0.0.1", () => socket.end(() => resolve(true)));
      socket.once("error", () => resolve(false));
    });
    if (open) return;
    if (Date.now() > deadline) throw new Error(`nothing listens on ${port}: ${env.nginxLog()}`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

// The README's server block with this test's port, certificate and server
// address; the plain-http redirect and the IPv6 lines are left out.
function siteConfiguration(port, backend, dir) {
  let text = fs.readFileSync(path.join(h.top, "packaging", "nginx-kalviren.conf"), "utf8");
  const replace = (from, to) => {
    assert.ok(text.includes(from), `the README's configuration has no "${from}"`);
    text = text.replace(from, to);
  };
  replace("listen 443 ssl;", `listen 127.0.0.1:${port} ssl;`);
  replace("listen [::]:443 ssl;", "");
  replace("/etc/ssl/certs/kalviren.schule.example.pem", path.join(dir, "cert.pem"));
  replace("/etc/ssl/private/kalviren.schule.example.key", path.join(dir, "key.pem"));
  replace("proxy_pass http://127.0.0.1:8080;", `proxy_pass ${backend};`);
  const redirect = text.indexOf("\nserver {\n    listen 80;");
  assert.ok(redirect > 0, "the README's configuration has no plain-http server");
  return text.slice(0, redirect) + "\n";
}

before(async () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "kal-https-"));
  env.dir = dir;
  execFileSync("openssl", ["req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1",
    "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
    "-keyout", path.join(dir, "key.pem"), "-out", path.join(dir, "cert.pem")], { stdio: "ignore" });
  env.server = await h.startServer({ args: ["--proxy", "127.0.0.1"] });
  const backend = new URL(env.server.url).origin;
  env.port = await freePort();
  fs.writeFileSync(path.join(dir, "kalviren.conf"), siteConfiguration(env.port, backend, dir));
  for (const temp of ["body", "proxy", "fastcgi", "uwsgi", "scgi"]) fs.mkdirSync(path.join(dir, temp));
  fs.writeFileSync(path.join(dir, "nginx.conf"), [
    "daemon off;",
    "worker_processes 1;",
    `pid ${dir}/nginx.pid;`,
    `error_log ${dir}/error.log warn;`,
    "events { worker_connections 64; }",
    "http {",
    "  access_log off;",
    `  client_body_temp_path ${dir}/body;`,
    `  proxy_temp_path ${dir}/proxy;`,
    `  fastcgi_temp_path ${dir}/fastcgi;`,
    `  uwsgi_temp_path ${dir}/uwsgi;`,
    `  scgi_temp_path ${dir}/scgi;`,
    `  include ${dir}/kalviren.conf;`,
    "}",
    "",
  ].join("\n"));
  env.nginxLog = () => {
    try {
      return fs.readFileSync(path.join(dir, "error.log"), "utf8");
    } catch {
      return "";
    }
  };
  env.nginx = spawn(nginxBinary, ["-p", dir, "-c", path.join(dir, "nginx.conf")], {
    stdio: ["ignore", "ignore", "pipe"],
  });
  env.nginx.stderr.on("data", () => {});
  await listening(env.port);
  env.browser = await h.launchBrowser();
});

after(async () => {
  await env.browser?.close();
  if (env.nginx && env.nginx.exitCode === null) {
    const ended = new Promise((resolve) => env.nginx.once("exit", resolve));
    env.nginx.kill("SIGQUIT");
    await ended;
  }
  await env.server?.stop();
  if (env.dir) fs.rmSync(env.dir, { recursive: true, force: true });
});

test("through nginx over https a pupil plays a task to its praise and the cookie is Secure", async () => {
  const url = `https://127.0.0.1:${env.port}/t/`;
  const page = await h.openPage(env.browser, url, undefined, { ignoreHTTPSErrors: true });
  await h.startExercise(page, "Tina");
  const screen = await h.rows(page);
  const task = solve(screen[8], screen[9]);
  await h.writeTask(page, task);
  await h.waitForScreen(page, (r) => r[23].includes("Taste drücken"), "praise");
  await page.keyboard.press("x");
  await h.waitForText(page, "noch eine Rechnung ?");
  await page.keyboard.press("n");
  await h.waitForText(page, h.MENU);

  const cookies = await page.context().cookies(url);
  const session = cookies.find((c) => c.name === "kalviren");
  assert.ok(session, JSON.stringify(cookies));
  assert.equal(session.secure, true);
  assert.equal(session.httpOnly, true);
  assert.equal(session.sameSite, "Strict");
  assert.deepEqual(h.resultFiles(env.server.dir), ["Tina.erg"]);
  const record = fs.readFileSync(path.join(env.server.dir, "Tina.erg"), "latin1");
  assert.match(record, /^"Tina","leicht","\d\d\.\d\d\.\d\d","\d\d:\d\d","\d\d:\d\d",1,1,0,100\r\n$/);
  // The server saw the pupil through its proxy: the status page is not for them.
  const status = await page.evaluate(async () => (await fetch("/status")).status);
  assert.equal(status, 403);
  await page.context().close();
});
