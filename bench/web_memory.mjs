// The browser's peak memory while the page counts files of different sizes (figures, not a test):
//   node bench/web_memory.mjs PAGE.html FILE...
// Each file is analysed through the page's file input in a fresh headless chromium. All the
// browser's processes are sampled from /proc every 25 ms: their summed resident memory (RSS, which
// counts shared pages once per process) and their summed proportional memory (PSS, which shares
// them out), each as the peak over idle. Idle is measured once the engine is ready and the browser
// has settled. The largest growth is also shown by kind of process (browser, renderer, ...).
import { readdirSync, readFileSync, statSync } from "node:fs";
import { resolve } from "node:path";
import { pathToFileURL } from "node:url";

import { find_chromium, launch_chromium } from "../web/test/browser.mjs";

const [page_path, ...files] = process.argv.slice(2).map((path) => resolve(path));
const sample_interval = 25;

function descendants(root) {
    const children = new Map();
    for (const entry of readdirSync("/proc")) {
        if (!/^\d+$/.test(entry)) {
            continue;
        }
        try {
            const parent = Number(/PPid:\s+(\d+)/.exec(readFileSync(`/proc/${entry}/status`, "utf8"))[1]);
            children.set(parent, [...(children.get(parent) ?? []), Number(entry)]);
        } catch {
            // The process ended meanwhile.
        }
    }
    const found = [];
    const pending = [root];
    while (pending.length > 0) {
        const pid = pending.pop();
        found.push(pid);
        pending.push(...(children.get(pid) ?? []));
    }
    return found;
}

function process_kind(pid) {
    try {
        const command = readFileSync(`/proc/${pid}/cmdline`, "utf8").split(/[\0 ]/);
        const type = command.find((argument) => argument.startsWith("--type="));
        const utility = command.find((argument) => argument.startsWith("--utility-sub-type="));
        return utility?.slice("--utility-sub-type=".length) ?? type?.slice("--type=".length) ??
            "browser";
    } catch {
        return "gone";
    }
}

// RSS and PSS in KiB of each of the browser's processes, by kind.
function sample(pids, kinds) {
    const by_kind = new Map();
    let rss = 0;
    let pss = 0;
    for (const pid of pids) {
        try {
            const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, "utf8");
            const process_rss = Number(/^Rss:\s+(\d+)/m.exec(rollup)[1]);
            const process_pss = Number(/^Pss:\s+(\d+)/m.exec(rollup)[1]);
            rss += process_rss;
            pss += process_pss;
            const kind = kinds.get(pid);
            by_kind.set(kind, (by_kind.get(kind) ?? 0) + process_pss);
        } catch {
            // The process ended meanwhile.
        }
    }
    return { rss, pss, by_kind };
}

function sampler(browser_pid) {
    let pids = descendants(browser_pid);
    let kinds = new Map(pids.map((pid) => [pid, process_kind(pid)]));
    let ticks = 0;
    const peak = { rss: 0, pss: 0, by_kind: new Map() };
    const take = () => {
        // New processes are rare: look for them now and then.
        if (++ticks % 20 === 0) {
            pids = descendants(browser_pid);
            kinds = new Map(pids.map((pid) => [pid, kinds.get(pid) ?? process_kind(pid)]));
        }
        const now = sample(pids, kinds);
        peak.rss = Math.max(peak.rss, now.rss);
        if (now.pss > peak.pss) {
            peak.pss = now.pss;
            peak.by_kind = now.by_kind;
        }
    };
    take();
    const timer = setInterval(take, sample_interval);
    return { peak, stop: () => clearInterval(timer) };
}

const sleep = (ms) => new Promise((wake) => setTimeout(wake, ms));
const mib = (kib) => (kib / 1024).toFixed(0).padStart(5);

async function measure(file) {
    const browser = await launch_chromium(find_chromium());
    try {
        const browser_pid = browser.process().pid;
        const page = await browser.newPage();
        await page.goto(pathToFileURL(page_path).href);
        await page.evaluate(() => window.nullscore.ready);
        await sleep(1500);
        const idle = sample(descendants(browser_pid),
            new Map(descendants(browser_pid).map((pid) => [pid, process_kind(pid)])));
        const watch = sampler(browser_pid);
        const start = process.hrtime.bigint();
        await (await page.$('input[type="file"]')).uploadFile(file);
        await page.waitForFunction(() => {
            const shown = document.querySelector("[data-report]");
            return shown !== null && shown.textContent !== "";
        }, { polling: 20, timeout: 600000 });
        const seconds = Number(process.hrtime.bigint() - start) / 1e9;
        watch.stop();
        return { idle, peak: watch.peak, seconds };
    } finally {
        await browser.close();
    }
}

async function main() {
    console.log("   file MiB   idle RSS  peak RSS  +RSS   idle PSS  peak PSS  +PSS   seconds  " +
        "growth in PSS by process");
    for (const file of files) {
        const { idle, peak, seconds } = await measure(file);
        const growth = [...peak.by_kind].map(([kind, kib]) => [kind, kib - (idle.by_kind.get(kind) ?? 0)])
            .filter(([, kib]) => Math.abs(kib) >= 2048)
            .map(([kind, kib]) => `${kind} ${kib >= 0 ? "+" : ""}${(kib / 1024).toFixed(0)}`);
        console.log(`${String(statSync(file).size / (1 << 20)).padStart(11)}` +
            `      ${mib(idle.rss)}     ${mib(peak.rss)} ${mib(peak.rss - idle.rss)}` +
            `      ${mib(idle.pss)}     ${mib(peak.pss)} ${mib(peak.pss - idle.pss)}` +
            `   ${seconds.toFixed(2).padStart(7)}  ${growth.join(", ")}`);
    }
}

await main();
