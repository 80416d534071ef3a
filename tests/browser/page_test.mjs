// The development host's front-end page and HTTP API on demo machines of
// all five diskless kinds, in Debian's chromium, headless: each machine
// (catalogue, hot-list source, icons, Steam drive, HTTPS service with its
// own certificate authority) served by a host with the built plug-in, and a
// host on a machine without any diskless system. The answers are validated
// against docs/openapi.json; the page is checked at a desktop and a phone
// size, with axe-core, and in its failure states.
//
//   TSB_BIN=<build>/bin node --test tests/browser/page_test.mjs
//
// TSB_CHROMIUM names the browser (default: chromium on PATH);
// TSB_SCREENSHOTS a folder for one screenshot per kind and size. The
// "nds", "icafe8" and "eyoo" clients are found only while a program of
// theirs runs, so the test starts stand-ins and must run in a PID namespace
// of its own (tests/browser/CMakeLists.txt starts it under unshare).
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawn, execFileSync } from "node:child_process";
import { createRequire } from "node:module";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, "../..");
const require = createRequire(import.meta.url);
const bin = process.env.TSB_BIN;
const kinds = ["nds", "icafe8", "cloud", "eyoo", "wz"];
const viewports = { desktop: { width: 1366, height: 768 }, phone: { width: 390, height: 844 } };
// Every wait is bounded, so a broken program fails the test instead of
// hanging it.
const startLimitMs = 20000;

let chromium;
let Ajv2020;
try {
  ({ chromium } = await import("playwright-core"));
  ({ default: Ajv2020 } = await import("ajv/dist/2020.js"));
} catch (e) {
  throw new Error("the browser test's npm packages are missing: run scripts/install-deps.sh " +
                  "(npm ci in tests/browser)");
}
const axeSource = fs.readFileSync(require.resolve("axe-core/axe.min.js"), "utf8");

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

// ---- the API description

/// Validates answers against the OpenAPI description: the path by the
/// plug-in's own rule (case-insensitive prefix), then the status, the
/// content type and the body's schema.
class ApiDescription {
  constructor(file) {
    const description = JSON.parse(fs.readFileSync(file, "utf8"));
    // The components become one JSON Schema of their own that the response
    // schemas refer to.
    const refer = schema => JSON.parse(JSON.stringify(schema).replaceAll(
        '"#/components/schemas/', '"tsb-components#/$defs/'));
    this.ajv = new Ajv2020({ allErrors: true, strict: true });
    this.ajv.addSchema({ $id: "tsb-components", $defs: refer(description.components.schemas) });
    this.paths = Object.entries(description.paths).map(([name, item]) => ({
      name,
      responses: Object.fromEntries(Object.entries(item.get.responses).map(([status, response]) => [
        status,
        Object.fromEntries(Object.entries(response.content).map(([type, media]) => [
          type, this.ajv.compile(refer(media.schema))])),
      ])),
    }));
    this.seen = new Set();
  }

  /// Asserts that the answer `{ url, status, type, body }` (body: a Buffer)
  /// is one the description allows.
  check({ url, status, type, body }) {
    const pathName = new URL(url).pathname.toLowerCase();
    const item = this.paths.find(p => pathName.startsWith(p.name.toLowerCase()));
    assert.ok(item, `no path of the description matches ${url}`);
    const response = item.responses[String(status)];
    assert.ok(response, `${url}: status ${status} is not described`);
    const validate = response[type];
    assert.ok(validate, `${url}: status ${status} with the content type "${type}" is not described`);
    let value;
    if (type.startsWith("image/")) {
      value = "";
      // PNG, or an .ico file sent as it is.
      const png = body.subarray(0, 8).equals(Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]));
      const ico = body.length > 6 && body.readUInt32LE(0) === 0x00010000;
      assert.ok(png || ico, `${url}: the image is neither PNG nor ICO`);
    } else {
      const text = body.toString("utf8");
      try {
        value = JSON.parse(text);
      } catch (e) {
        value = text;
      }
    }
    assert.ok(validate(value), `${url} (${status}): ${this.ajv.errorsText(validate.errors)}\n` +
                               body.toString("utf8").slice(0, 400));
    this.seen.add(`${item.name} ${status}`);
    return value;
  }
}

const api = new ApiDescription(path.join(root, "docs/openapi.json"));

async function getChecked(url) {
  const response = await fetch(url);
  const answer = {
    url,
    status: response.status,
    type: response.headers.get("content-type"),
    body: Buffer.from(await response.arrayBuffer()),
  };
  return { ...answer, value: api.check(answer) };
}

// ---- the machines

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

async function stop(child) {
  if (child.exitCode !== null || child.signalCode !== null) return;
  const ended = new Promise(resolve => child.once("exit", resolve));
  child.kill("SIGTERM");
  await ended;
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
async function startHost(hostDir, args, env, ini) {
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

/// A demo machine of `kind` as scripts/demo.sh makes it, served by a host
/// whose first "/list" has settled the kind. The stand-in client program
/// runs only until then, so the next machine's host sees none but its own.
async function startDemo(kind) {
  const machine = path.join(work, kind);
  execFileSync(path.join(bin, "tsb_make_demo_machine"), ["--kind", kind, machine], { stdio: "pipe" });
  const env = {};
  for (const drive of ["B", "D", "E", "G"]) {
    fs.mkdirSync(path.join(machine, drive), { recursive: true });
    env[`TSB_DRIVE_${drive}`] = path.join(machine, drive);
  }
  const service = path.join(machine, "hot-service");
  fs.mkdirSync(path.join(service, "pages"), { recursive: true });
  execFileSync("bash", [path.join(root, "tools/demo_machine/make_demo_certificates.sh"), service],
               { stdio: "pipe" });
  const hot = start(path.join(bin, "tsb_demo_hot_service"),
                    ["--pages", path.join(service, "pages"), "--cert", path.join(service, "server.pem"),
                     "--key", path.join(service, "server.key"), "--port-file",
                     path.join(service, "port"), "--quiet"]);
  const hotPort = await waitForPort(path.join(service, "port"), hot);
  const hostDir = path.join(machine, "host");
  if (kind === "wz") {
    fs.mkdirSync(path.join(hostDir, "tools"), { recursive: true });
    fs.copyFileSync(path.join(bin, "fbe.exe"), path.join(hostDir, "tools/fbe.exe"));
    fs.chmodSync(path.join(hostDir, "tools/fbe.exe"), 0o755);
  }
  let client = null;
  const clientFile = path.join(machine, "client-program");
  if (fs.existsSync(clientFile)) {
    const program = path.join(machine, fs.readFileSync(clientFile, "utf8").trim());
    fs.copyFileSync(findProgram("sleep"), program);
    fs.chmodSync(program, 0o755);
    client = start(program, ["600"]);
  }
  const url = await startHost(
      hostDir, ["--steam-volume", "E:\\"], env,
      `[TitleShelfBridge]\nCloudServiceHost=127.0.0.1:${hotPort}\n` +
          `Icafe8ServiceHost=127.0.0.1:${hotPort}\nCaBundle=${path.join(service, "ca.pem")}\n`);
  const list = await getChecked(url + "/TitleShelfBridge/list");
  if (client) await stop(client);
  assert.equal(list.value.code, 0, `${kind}: ${list.body}`);
  assert.equal(list.value.data.diskless, kind);
  return { kind, url, games: list.value.data.list };
}

function findProgram(name) {
  for (const dir of (process.env.PATH || "").split(path.delimiter)) {
    const candidate = path.join(dir, name);
    if (fs.existsSync(candidate)) return candidate;
  }
  throw new Error(`${name} is not on PATH`);
}

const demos = {};
let emptyUrl;
let context;

before(async () => {
  assert.ok(bin, "TSB_BIN must name the build's bin folder");
  work = fs.mkdtempSync(path.join(os.tmpdir(), "tsb-browser-"));
  for (const kind of kinds) demos[kind] = await startDemo(kind);
  // A machine without any diskless system and a host that names no Steam
  // volume.
  emptyUrl = await startHost(path.join(work, "empty-host"), [], {}, null);

  const flags = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update", "--disable-sync"];
  // A new, empty profile; the sandbox cannot run as root, so only then is it off.
  context = await chromium.launchPersistentContext(path.join(work, "profile"), {
    executablePath: findChromium(),
    headless: true,
    args: flags,
    chromiumSandbox: typeof process.getuid === "function" && process.getuid() !== 0,
    viewport: viewports.desktop,
    timeout: startLimitMs,
  });
  context.setDefaultTimeout(startLimitMs);
});

after(async () => {
  if (context) await context.close();
  for (const child of children) child.kill("SIGTERM");
  if (work) fs.rmSync(work, { recursive: true, force: true });
});

/// The hot games the page should show for `demo`, in the hot list's order:
/// eyoo's hot list names games, the others give ids.
async function expectedHot(demo) {
  const hot = await getChecked(`${demo.url}/TitleShelfBridge/hot?diskless=${demo.kind}`);
  assert.equal(hot.status, 200);
  const key = demo.kind === "eyoo" ? "name" : "id";
  return hot.value.data.list.map(entry => demo.games.find(game => game[key] === entry))
      .filter(game => game !== undefined);
}

// ---- the API

test("the answers of every kind match the API description, and every icon is a PNG answer",
     async () => {
  for (const kind of kinds) {
    const { url, games } = demos[kind];
    assert.ok(games.length > 0, kind);
    for (const game of games) {
      assert.ok(game.ico.startsWith("/TitleShelfBridge/"), `${kind}: ${game.ico}`);
      const icon = await getChecked(url + game.ico);
      assert.equal(icon.status, 200, `${kind}: ${game.ico}`);
      assert.equal(icon.type, "image/png");
    }
    const hot = await getChecked(`${url}/TitleShelfBridge/hot?diskless=${kind}`);
    assert.equal(hot.status, 200, `${kind}: ${hot.body}`);
    assert.ok((await expectedHot(demos[kind])).length > 0, `${kind}: no hot game in the catalogue`);
    const steam = await getChecked(`${url}/TitleShelfBridge/steamtq_list`);
    assert.equal(typeof steam.value, "string");
    for (const failing of [`/TitleShelfBridge/ico?diskless=${kind}`, "/TitleShelfBridge/ico?id=1",
                           `/TitleShelfBridge/ico?diskless=${kind}&id=none`, "/TitleShelfBridge/hot",
                           "/TitleShelfBridge/hot?diskless=other"]) {
      assert.equal((await getChecked(url + failing)).status, 404, failing);
    }
  }
  // A machine without a diskless system: the failure body, the hot lists
  // before any "/list", no Steam volume.
  const list = await getChecked(emptyUrl + "/TitleShelfBridge/list");
  assert.deepEqual(list.value, { code: 1, msg: "获取游戏列表失败" });
  assert.deepEqual((await getChecked(emptyUrl + "/TitleShelfBridge/hot?diskless=wz")).value,
                   { code: 0, msg: "OK", data: { list: [] } });
  assert.equal((await getChecked(emptyUrl + "/TitleShelfBridge/hot?diskless=nds")).status, 404);
  assert.deepEqual((await getChecked(emptyUrl + "/TitleShelfBridge/steamtq_list")).value,
                   { code: 1, msg: "Not Found volume" });
  // Every status of every path was met.
  for (const seen of ["list 200", "ico 200", "ico 404", "hot 200", "hot 404", "steamtq_list 200"]) {
    assert.ok(api.seen.has(`/TitleShelfBridge/${seen}`), seen);
  }
});

test("the API description refuses answers that differ from the plug-in's", () => {
  const cases = [
    ["/TitleShelfBridge/list", 200, "application/json; charset=utf-8",
     '{"code":0,"msg":"OK","data":{"diskless":"cloud","list":[{"id":"1","name":"a"}]}}'],
    ["/TitleShelfBridge/list", 404, "application/json; charset=utf-8", '{"code":1,"msg":"Not Found"}'],
    ["/TitleShelfBridge/hot?diskless=nds", 200, "text/html", '{"code":0,"msg":"OK","data":{"list":[]}}'],
    ["/TitleShelfBridge/hot?diskless=nds", 200, "application/json; charset=utf-8",
     '{"code":0,"msg":"OK","data":{"list":[7]}}'],
    ["/TitleShelfBridge/ico?diskless=nds&id=1", 200, "image/png", "not an image"],
    ["/TitleShelfBridge/steamtq_list", 200, "application/json; charset=utf-8",
     '{"code":1,"msg":"other"}'],
  ];
  for (const [pathName, status, type, body] of cases) {
    assert.throws(() => api.check({ url: "http://127.0.0.1" + pathName, status, type,
                                    body: Buffer.from(body) }),
                  assert.AssertionError, pathName);
  }
});

// ---- the page

async function openPage(url, { viewport = viewports.desktop, setup } = {}) {
  const page = await context.newPage();
  await page.setViewportSize(viewport);
  const errors = [];
  page.on("pageerror", error => errors.push(String(error)));
  page.on("console", message => { if (message.type() === "error") errors.push(message.text()); });
  const requests = [];
  page.on("request", request => requests.push(request.url()));
  if (setup) await setup(page);
  await page.goto(url, { waitUntil: "load" });
  return { page, errors, requests };
}

async function settled(page) {
  await page.waitForFunction(() => !/Loading/.test(document.getElementById("status").textContent) &&
                                   document.getElementById("hot-note").textContent !== "Loading hot games…");
}

async function checkAccessibility(page, label) {
  await page.evaluate(axeSource);
  const result = await page.evaluate(() => window.axe.run(document));
  assert.deepEqual(result.violations.map(v => `${v.id}: ${v.nodes.map(n => n.target).join(" ")}`),
                   [], label);
}

for (const kind of kinds) {
  test(`the page on the ${kind} demo, at both sizes`, async () => {
    const demo = demos[kind];
    const hot = (await expectedHot(demo)).slice(0, 12);
    for (const [size, viewport] of Object.entries(viewports)) {
      const { page, errors, requests } = await openPage(demo.url + "/", { viewport });
      await settled(page);
      const label = `${kind} ${size}`;
      assert.equal(await page.locator("#games .game").count(), demo.games.length, label);
      assert.equal(await page.locator("#status").textContent(),
                   `${demo.games.length} / ${demo.games.length} games · diskless: ${kind}`);
      // The hot row: the hot list's games, in its order, above the shelf.
      assert.deepEqual(await page.locator("#hot .game").evaluateAll(cards => cards.map(c => c.dataset.id)),
                       hot.map(game => game.id), label);
      assert.ok((await page.locator("#hot").boundingBox()).y < (await page.locator("#games").boundingBox()).y);
      // Every icon in view is decoded; none is a broken image.
      const undecoded = () => [...document.images].filter(img => {
        const box = img.getBoundingClientRect();
        const inView = box.bottom > 0 && box.top < innerHeight && box.right > 0 && box.left < innerWidth;
        return inView && !(img.complete && img.naturalWidth > 0);
      }).map(img => img.src);
      let left = await page.evaluate(undecoded);
      for (let round = 0; left.length > 0 && round < 100; ++round) {
        await page.waitForTimeout(100);
        left = await page.evaluate(undecoded);
      }
      assert.deepEqual(left, [], label);
      assert.equal(await page.locator(".game .placeholder").count(), 0, label);
      // Names with Chinese characters are in the page exactly as sent.
      const shown = new Set(await page.locator("#games .game .name").allTextContents());
      for (const game of demo.games) assert.ok(shown.has(game.name), `${label}: ${game.name}`);
      // Laid out for the device's width: nothing runs off the side.
      assert.match(await page.locator('meta[name="viewport"]').getAttribute("content"),
                   /width=device-width/);
      assert.ok(await page.evaluate(() => document.documentElement.scrollWidth <= innerWidth), label);
      await checkAccessibility(page, label);
      if (process.env.TSB_SCREENSHOTS) {
        fs.mkdirSync(process.env.TSB_SCREENSHOTS, { recursive: true });
        await page.screenshot({ path: path.join(process.env.TSB_SCREENSHOTS, `${kind}-${size}.png`) });
      }
      assert.deepEqual(errors, [], label);
      assert.ok(!requests.some(url => url.endsWith("/favicon.ico")), "a favicon request");
      await page.close();
    }
  });
}

test("a card opens the game's details with its launch link", async () => {
  for (const kind of ["nds", "eyoo"]) {
    const { page, errors } = await openPage(demos[kind].url + "/");
    await settled(page);
    const game = demos[kind].games[3];
    await page.locator(`#games .game[data-id="${game.id}"]`).click();
    const dialog = page.locator("#details");
    assert.equal(await dialog.isVisible(), true);
    assert.equal(await page.locator("#details-title").textContent(), game.name);
    assert.equal(await page.locator("#details-link").textContent(), game.link);
    assert.match(await page.locator("#details-meaning").textContent(),
                 kind === "nds" ? /\/gid=/ : /ssgamerun\.exe/);
    await checkAccessibility(page, `${kind} details`);
    await page.keyboard.press("Escape");
    assert.equal(await dialog.isVisible(), false);
    assert.deepEqual(errors, []);
    await page.close();
  }
});

test("the tabs and the cards work from the keyboard", async () => {
  const { page, errors } = await openPage(demos.cloud.url + "/");
  await settled(page);
  await page.locator("#tab-games").focus();
  await page.keyboard.press("ArrowRight");
  assert.equal(await page.locator("#tab-steam").getAttribute("aria-selected"), "true");
  assert.equal(await page.evaluate(() => document.activeElement.id), "tab-steam");
  assert.equal(await page.locator("#steam").isVisible(), true);
  assert.equal(await page.locator("#shelf").isVisible(), false);
  await page.locator("#steam tbody tr").first().waitFor();
  await checkAccessibility(page, "steam tab");
  await page.keyboard.press("ArrowRight");  // wraps to the first tab
  assert.equal(await page.evaluate(() => document.activeElement.id), "tab-games");
  await page.keyboard.press("End");
  assert.equal(await page.evaluate(() => document.activeElement.id), "tab-steam");
  await page.keyboard.press("Home");
  assert.equal(await page.locator("#tab-games").getAttribute("aria-selected"), "true");
  // Tab leaves the tab list (only the selected tab is in the tab order) and
  // reaches the filter, then the first hot card; Enter opens it.
  await page.keyboard.press("Tab");
  assert.equal(await page.evaluate(() => document.activeElement.id), "filter");
  await page.keyboard.press("Tab");
  const id = await page.evaluate(() => document.activeElement.dataset.id);
  assert.equal(id, demos.cloud.games[0].id);
  await page.keyboard.press("Enter");
  assert.equal(await page.locator("#details").isVisible(), true);
  assert.equal(await page.locator("#details-link").textContent(), `cgm://gid=${id}&runtype=0`);
  assert.deepEqual(errors, []);
  await page.close();
});

test("the Steam tab lists the apps in the file's order", async () => {
  const { page, errors } = await openPage(demos.wz.url + "/");
  await page.locator("#tab-steam").click();
  await page.locator("#steam tbody tr").first().waitFor();
  const rows = await page.locator("#steam tbody tr").evaluateAll(
      trs => trs.map(tr => [...tr.cells].map(td => td.textContent)));
  const file = fs.readFileSync(path.join(work, "wz/E/steam/config/applist.vdf"), "utf8");
  const inFile = [...file.matchAll(/^\t"(\d+)"$/gm)].map(m => m[1]);
  assert.deepEqual(rows.map(([id]) => id), inFile);
  assert.notDeepEqual(inFile, [...inFile].sort((a, b) => a - b), "the demo's ids are not sorted");
  assert.ok(rows.some(([id, name]) => id === "1203220" && name === "永劫无间"), JSON.stringify(rows));
  assert.deepEqual(errors, []);
  await page.close();
});

test("the filter narrows the shelf and says when nothing matches", async () => {
  const { page } = await openPage(demos.cloud.url + "/");
  await settled(page);
  await page.locator("#filter").fill("英雄联盟");
  const cards = await page.locator("#games .game .name").allTextContents();
  assert.ok(cards.length > 0);
  for (const name of cards) assert.ok(name.includes("英雄联盟"), name);
  assert.equal(await page.locator("#status").textContent(),
               `${cards.length} / 300 games · diskless: cloud`);
  assert.equal(await page.locator("#games-note").isVisible(), false);
  await page.locator("#filter").fill("no such game");
  assert.equal(await page.locator("#games .game").count(), 0);
  assert.equal(await page.locator("#games-note").textContent(), 'No game matches "no such game".');
  await page.close();
});

// ---- failure states, each seen as the page sees it

/// A route matcher for one path of the API, whatever the query.
const apiPath = name => url => url.pathname.toLowerCase() === `/titleshelfbridge/${name}`;
const json = body => ({ status: 200, contentType: "application/json; charset=utf-8",
                        body: JSON.stringify(body) });

test("the page says in plain words what is missing or went wrong", async () => {
  const cases = [
    {
      name: "no diskless system",
      url: () => emptyUrl + "/",
      where: "#message",
      text: /found no diskless client system on this machine .*获取游戏列表失败/,
    },
    {
      name: "the host went away",
      setup: page => page.route(apiPath("list"), route => route.abort("connectionrefused")),
      where: "#message",
      text: /^The game list could not be read: the development host does not answer\. Is it still running\?/,
    },
    {
      name: "an answer that is not JSON",
      setup: page => page.route(apiPath("list"),
                                route => route.fulfill({ status: 200, body: "<html>" })),
      where: "#message",
      text: /^The game list could not be read: the answer is not JSON \(status 200\)\./,
    },
    {
      name: "an empty catalogue",
      setup: page => page.route(apiPath("list"),
                                route => route.fulfill(json({ code: 0, msg: "OK",
                                                              data: { diskless: "nds", list: [] } }))),
      where: "#games-note",
      text: /^The catalogue of "nds" holds no games\.$/,
    },
    {
      name: "no hot list",
      setup: page => page.route(apiPath("hot"),
                                route => route.fulfill({ ...json({ code: 1, msg: "Not Found" }), status: 404 })),
      where: "#hot-note",
      text: /^No hot games for "cloud" \(the plug-in answered "Not Found"\)\.$/,
    },
    {
      name: "a Steam list that cannot be read",
      setup: page => page.route(apiPath("steamtq_list"),
                                route => route.fulfill(json({ code: 3, msg: "read applist error" }))),
      steam: true,
      where: "#steam-note",
      text: /^No Steam list on this machine \(the plug-in answered "read applist error", code 3\)\.$/,
    },
  ];
  for (const c of cases) {
    const { page, errors } = await openPage(c.url ? c.url() : demos.cloud.url + "/", { setup: c.setup });
    if (c.steam) await page.locator("#tab-steam").click();
    const box = page.locator(c.where);
    await box.waitFor({ state: "visible" });
    await page.waitForFunction(where => !/Loading/.test(document.querySelector(where).textContent), c.where);
    assert.match(await box.textContent(), c.text, c.name);
    assert.ok(!/TypeError|Failed to fetch/.test(await page.locator("body").textContent()), c.name);
    await checkAccessibility(page, c.name);
    assert.deepEqual(errors.filter(e => !e.startsWith("Failed to load resource")), [], c.name);
    await page.close();
  }
});

test("the page shows that it is loading, and a hot list that never comes ends in a message", async () => {
  let release;
  const held = new Promise(resolve => { release = resolve; });
  const { page } = await openPage(demos.cloud.url + "/", {
    setup: async page => {
      await page.clock.install();
      // The list waits until the test lets it go; the hot list never comes.
      await page.route(apiPath("list"), async route => { await held; await route.continue(); });
      await page.route(apiPath("hot"), () => {});
    },
  });
  assert.equal(await page.locator("#status").textContent(), "Loading the game list…");
  release();
  await page.locator("#hot-note").filter({ hasText: "Loading hot games…" }).waitFor();
  assert.equal(await page.locator("#games .game").count(), 300);
  await page.clock.runFor(10000);
  await page.locator("#hot-note").filter({ hasText: "did not come" }).waitFor();
  assert.equal(await page.locator("#hot-note").textContent(),
               "The hot list did not come: no answer within 8 s.Try again");
  await page.close();
});

test("a missing icon shows a placeholder, not a broken image", async () => {
  const { page } = await openPage(demos.cloud.url + "/", {
    setup: page => page.route(url => apiPath("ico")(url) && url.searchParams.get("id") === "10001",
                              route => route.fulfill({ ...json({ code: 1, msg: "Not Found" }), status: 404 })),
  });
  await settled(page);
  const card = page.locator('#games .game[data-id="10001"]');
  await card.locator(".placeholder").waitFor();
  assert.equal(await card.locator("img").count(), 0);
  assert.equal(await card.locator(".placeholder").textContent(), "英");
  await page.close();
});
