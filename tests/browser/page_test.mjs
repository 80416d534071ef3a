// The development host's front-end page in Debian's chromium, headless: the
// demo machine (catalogue, icons, Steam drive, HTTPS hot-list service with
// its own certificate authority) served by the host with the built plug-in,
// and a host whose "/list" answers the failure body.
//
//   TSB_BIN=<build>/bin node --test tests/browser/page_test.mjs
//
// TSB_CHROMIUM names the browser (default: chromium on PATH).
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawn, execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, "../..");
const bin = process.env.TSB_BIN;
const failureBody = '{"code":1,"msg":"获取游戏列表失败"}';
// Every wait is bounded, so a broken program fails the test instead of
// hanging it.
const startLimitMs = 20000;

let chromium;
try {
  ({ chromium } = await import("playwright-core"));
} catch (e) {
  throw new Error("playwright-core is missing: run scripts/install-deps.sh (npm ci in tests/browser)");
}

function findChromium() {
  if (process.env.TSB_CHROMIUM) return process.env.TSB_CHROMIUM;
  for (const dir of (process.env.PATH || "").split(path.delimiter)) {
    for (const name of ["chromium", "chromium-browser"]) {
      const candidate = path.join(dir, name);
      if (fs.existsSync(candidate)) return candidate;
    }
  }
  throw new Error("chromium is not on PATH: run scripts/install-deps.sh");
}

const children = [];
let work;

function start(program, args, env) {
  const child = spawn(program, args, {
    env: { ...process.env, ...env },
    stdio: ["ignore", "ignore", "pipe"],
  });
  child.stderrText = "";
  child.stderr.on("data", chunk => { child.stderrText += chunk; });
  children.push(child);
  return child;
}

async function waitForPort(file, child) {
  const deadline = Date.now() + startLimitMs;
  while (Date.now() < deadline) {
    if (child.exitCode !== null) {
      throw new Error(`${child.spawnfile} ended (${child.exitCode}): ${child.stderrText}`);
    }
    if (fs.existsSync(file)) {
      const text = fs.readFileSync(file, "utf8").trim();
      if (text) return Number(text);
    }
    await new Promise(resolve => setTimeout(resolve, 50));
  }
  throw new Error(`${child.spawnfile} reported no port within ${startLimitMs} ms`);
}

/// A development host from a folder of its own (it reads Hearthlift.ini
/// beside its program), with `args` after the common flags.
async function startHost(name, args, env, ini) {
  const hostDir = path.join(work, name);
  fs.mkdirSync(hostDir, { recursive: true });
  for (const file of ["titleshelf_devhost", "libTitleShelfBridge.so"]) {
    fs.copyFileSync(path.join(bin, file), path.join(hostDir, file));
    fs.chmodSync(path.join(hostDir, file), 0o755);
  }
  if (ini) fs.writeFileSync(path.join(hostDir, "Hearthlift.ini"), ini);
  const portFile = path.join(hostDir, "port");
  const child = start(path.join(hostDir, "titleshelf_devhost"),
                      ["--listen", "127.0.0.1", "--port", "0", "--port-file", portFile, "--quiet",
                       ...args],
                      env);
  return `http://127.0.0.1:${await waitForPort(portFile, child)}`;
}

let demoUrl;
let failingUrl;
let context;

before(async () => {
  assert.ok(bin, "TSB_BIN must name the build's bin folder");
  work = fs.mkdtempSync(path.join(os.tmpdir(), "tsb-browser-"));
  const machine = path.join(work, "machine");
  execFileSync(path.join(bin, "tsb_make_demo_machine"), [machine], { stdio: "pipe" });
  const service = path.join(machine, "hot-service");
  execFileSync("bash", [path.join(root, "tools/demo_machine/make_demo_certificates.sh"), service],
               { stdio: "pipe" });
  const hot = start(path.join(bin, "tsb_demo_hot_service"),
                    ["--pages", path.join(service, "pages"), "--cert", path.join(service, "server.pem"),
                     "--key", path.join(service, "server.key"), "--port-file",
                     path.join(service, "port"), "--quiet"]);
  const hotPort = await waitForPort(path.join(service, "port"), hot);
  demoUrl = await startHost(
      "demo-host", ["--steam-volume", "E:\\"],
      { TSB_DRIVE_B: path.join(machine, "B"), TSB_DRIVE_E: path.join(machine, "E") },
      `[TitleShelfBridge]\nCloudServiceHost=127.0.0.1:${hotPort}\n` +
          `CaBundle=${path.join(service, "ca.pem")}\n`);

  const answers = path.join(work, "failure-answers");
  fs.mkdirSync(answers);
  fs.writeFileSync(path.join(answers, "list"), failureBody);
  failingUrl = await startHost("failing-host", ["--fixed-dir", answers], {}, null);

  const flags = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update", "--disable-sync"];
  // A new, empty profile; the sandbox cannot run as root, so only then is it off.
  context = await chromium.launchPersistentContext(path.join(work, "profile"), {
    executablePath: findChromium(),
    headless: true,
    args: flags,
    chromiumSandbox: typeof process.getuid === "function" && process.getuid() !== 0,
    viewport: { width: 1200, height: 900 },
    timeout: startLimitMs,
  });
  context.setDefaultTimeout(startLimitMs);
});

after(async () => {
  if (context) await context.close();
  for (const child of children) child.kill("SIGTERM");
  if (work) fs.rmSync(work, { recursive: true, force: true });
});

async function openPage(url) {
  const page = await context.newPage();
  const failures = [];
  page.on("pageerror", error => failures.push(String(error)));
  await page.goto(url, { waitUntil: "networkidle" });
  return { page, failures };
}

test("the demo page shows the shelf, the hot row and decoded icons", async () => {
  const { page, failures } = await openPage(demoUrl + "/");
  const list = await (await fetch(demoUrl + "/TitleShelfBridge/list")).json();
  assert.equal(list.code, 0);
  assert.equal(await page.locator("#games .game").count(), list.data.list.length);
  assert.equal(await page.locator("#status").textContent(),
               `${list.data.list.length} / ${list.data.list.length} games · diskless: cloud`);

  // The hot row lists the service's games, in its order, above the shelf.
  const hot = await (await fetch(demoUrl + "/TitleShelfBridge/hot?diskless=cloud")).json();
  assert.equal(hot.code, 0);
  assert.ok(hot.data.list.length > 0);
  assert.deepEqual(await page.locator("#hot .game").evaluateAll(cards => cards.map(c => c.dataset.id)),
                   hot.data.list);
  const hotTop = (await page.locator("#hot").boundingBox()).y;
  const shelfTop = (await page.locator("#games").boundingBox()).y;
  assert.ok(hotTop < shelfTop, "the hot row stands above the shelf");

  // Every icon in view has been fetched and decoded.
  const icons = await page.evaluate(() => [...document.images]
      .filter(img => {
        const box = img.getBoundingClientRect();
        return box.width > 0 && box.bottom > 0 && box.top < innerHeight && box.left < innerWidth &&
               box.right > 0;
      })
      .map(img => ({ src: img.src, complete: img.complete, width: img.naturalWidth })));
  assert.ok(icons.length >= 20, `only ${icons.length} icons in view`);
  for (const icon of icons) {
    assert.ok(icon.complete && icon.width > 0, `icon not decoded: ${icon.src}`);
  }

  // Names with Chinese characters are in the page exactly as sent.
  const chinese = list.data.list.map(game => game.name).filter(name => /[\u4e00-\u9fff]/.test(name));
  assert.ok(chinese.length > 0);
  const shown = new Set(await page.locator("#games .game .name").allTextContents());
  for (const name of chinese) assert.ok(shown.has(name), `missing name ${name}`);
  assert.deepEqual(failures, []);
  await page.close();
});

test("the filter narrows the shelf and keeps the status line whole", async () => {
  const { page } = await openPage(demoUrl + "/");
  await page.locator("#filter").fill("英雄联盟");
  const cards = await page.locator("#games .game .name").allTextContents();
  assert.ok(cards.length > 0);
  for (const name of cards) assert.ok(name.includes("英雄联盟"), name);
  assert.match(await page.locator("#status").textContent(),
               new RegExp(`^${cards.length} / 300 games · diskless: cloud$`));
  await page.close();
});

test("the Steam tab lists the apps of the Steam drive", async () => {
  const { page, failures } = await openPage(demoUrl + "/");
  assert.equal(await page.locator("#steam").isVisible(), false);
  await page.locator("#tab-steam").click();
  await page.waitForLoadState("networkidle");
  assert.equal(await page.locator("#shelf").isVisible(), false);
  const rows = await page.locator("#steam tbody tr").evaluateAll(
      trs => trs.map(tr => [...tr.cells].map(td => td.textContent)));
  assert.ok(rows.length > 0);
  assert.ok(rows.some(([id, name]) => id === "570" && name === "Dota 2"), JSON.stringify(rows));
  assert.ok(rows.some(([, name]) => name === "永劫无间"), JSON.stringify(rows));
  assert.deepEqual(failures, []);
  await page.close();
});

test("a failure body from /list gives a clear message", async () => {
  const answer = await fetch(failingUrl + "/TitleShelfBridge/list");
  assert.equal(await answer.text(), failureBody);
  const { page, failures } = await openPage(failingUrl + "/");
  const message = page.locator("#message");
  assert.equal(await message.isVisible(), true);
  const text = await message.textContent();
  assert.match(text, /found no diskless client system on this machine/);
  assert.ok(text.includes("获取游戏列表失败"), text);
  assert.equal(await page.locator("#games .game").count(), 0);
  assert.deepEqual(failures, []);
  await page.close();
});
