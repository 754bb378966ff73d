// The page in headless chromium, opened through file://, against the command-line tool:
//   node browser_test.mjs PAGE.html NULLSCORE_BINARY
// Every report the page shows or returns must be the binary's standard output byte for byte, and
// the worked examples must give the rows their stated scores and verdicts.
import { execFileSync } from "node:child_process";
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, truncateSync, writeFileSync }
    from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { pathToFileURL } from "node:url";

import { find_chromium, launch_chromium } from "./browser.mjs";

const [page_path, binary] = process.argv.slice(2).map((path) => resolve(path));
const work = mkdtempSync(join(tmpdir(), "nullscore-web-test-"));
const failures = [];

function check(condition, what) {
    if (!condition) {
        failures.push(what);
        console.log(`FAIL ${what}`);
    }
}

function cli_report(path) {
    return execFileSync(binary, [path], { stdio: ["ignore", "pipe", "ignore"] });
}

function latin1(bytes) {
    return Buffer.from(bytes).toString("latin1");
}

function write_input(name, bytes) {
    const path = join(work, name);
    writeFileSync(path, bytes);
    return path;
}

// ---- Expected reports worked out from the stated scores, independently of any program.

const header = "    C   (Hex )   Score      Assessment\n" +
    "    -   ------   --------   -------------------\n";

function row(byte, score, label) {
    const hex = byte.toString(16).padStart(2, "0");
    return `    ${String.fromCharCode(byte)}   (0x${hex})   ${score}   ${label}\n`;
}

const code = (character) => character.charCodeAt(0);
const repeat = (character, count) => character.repeat(count);

const worked_examples = [
    ["empty", "", []],
    ["single byte", "a", [row(code("a"), "0.000000", "definitely not null")]],
    ["run of 2", "aa", [row(code("a"), "1.000000", "Probably not null")]],
    ["run of 3", "aaa", [row(code("a"), "1.333333", "Questionable null")]],
    ["run of 4: on 1.5", "aaaa", [row(code("a"), "1.500000", "Maybe null")]],
    ["run of 10", repeat("a", 10), [row(code("a"), "1.800000", "Maybe null")]],
    ["run of 20: on 1.9", repeat("a", 20), [row(code("a"), "1.900000", "Probably null")]],
    ["baaaa: on 0.8", "baaaa",
        [row(code("a"), "1.700000", "Maybe null"), row(code("b"), "0.800000", "Probably not null")]],
    ["azzzz: bands before bytes", "azzzz",
        [row(code("z"), "1.700000", "Maybe null"), row(code("a"), "0.800000", "Probably not null")]],
    ["ab", "ab", [row(code("a"), "0.500000", "definitely not null"),
        row(code("b"), "0.500000", "definitely not null")]],
    ["abcabcabc", "abcabcabc", ["a", "b", "c"].map((c) => row(code(c), "0.666667",
        "definitely not null"))],
    // b follows only a, which is never counted: b has no counted neighbour.
    ["first byte a newline", "\nab", [row(0x0a, "0.000000", "definitely not null"),
        row(code("b"), "0.000000", "definitely not null")]],
    ["a, space, b, space, c", "a b c", [row(code("a"), "0.000000", "definitely not null")]],
    // One contact: 0xff's frequency is 1 and each of its neighbour shares one half.
    ["0xff 0xff", "\xff\xff", [row(0xff, "1.000000", "Probably not null")]],
    ["half-way digits round up", `ab${repeat("c", 126)}`, [row(code("c"), "1.976563", "Probably null"),
        row(code("b"), "0.992188", "Probably not null"),
        row(code("a"), "0.007813", "definitely not null")]],
    ["two-step rounding", `a${repeat("b", 80)}${repeat("c", 47)}`,
        [row(code("b"), "1.270313", "Probably not null"),
            row(code("a"), "0.625000", "definitely not null"),
            row(code("c"), "0.755652", "definitely not null")]],
].map(([name, text, rows]) => ({ name, bytes: Buffer.from(text, "latin1"), expected: header + rows.join("") }));

// ---- Generated inputs: seeded, so a failure can be replayed.

function random_source(seed) {
    let state = seed >>> 0;
    return () => {
        state = (state + 0x6d2b79f5) >>> 0;
        let t = state;
        t = Math.imul(t ^ (t >>> 15), t | 1);
        t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
        return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
    };
}

function pick(random, items) {
    return items[Math.floor(random() * items.length)];
}

// Text-like streams with a filler scattered through them, streams of every byte value, runs of
// one symbol, and line ends of every kind: between them they reach all five bands.
function generated_input(random, index) {
    const length = pick(random, [1, 2, 3, 5, 8, 20, 64, 300, 2000, 70000]);
    const alphabets = [
        "ETAOINSHRDLU", "ab", "abc \n", "ABCDEFGHIJKLMNOPQRSTUVWXYZ", "xy\r\n", "\x00\xff\x7f\x80a",
    ];
    const bytes = Buffer.alloc(length);
    const kind = index % 6;
    const alphabet = Buffer.from(pick(random, alphabets), "latin1");
    for (let i = 0; i < length; ++i) {
        if (kind === 0) {
            bytes[i] = Math.floor(random() * 256);
        } else if (kind === 1) {
            // A text with a filler '*' in about one place in eight.
            bytes[i] = random() < 0.125 ? 0x2a : alphabet[Math.floor(random() * alphabet.length)];
        } else if (kind === 2) {
            bytes[i] = random() < 0.9 ? 0x71 : pick(random, [0x0d, 0x0a, 0x00, 0xff, 0x20]);
        } else {
            bytes[i] = alphabet[Math.floor(random() * alphabet.length)];
        }
    }
    if (index % 7 === 3 && length > 0) {
        bytes[0] = 0x0a;
    }
    return bytes;
}

function generated_inputs(count) {
    const random = random_source(20240611);
    const inputs = [{ name: "generated empty", bytes: Buffer.alloc(0) }];
    for (let index = 1; index < count; ++index) {
        inputs.push({ name: `generated ${index}`, bytes: generated_input(random, index) });
    }
    return inputs;
}

// ---- The page.

async function open_page(browser, requests) {
    const page = await browser.newPage();
    page.on("request", (request) => requests.push(request.url()));
    page.on("pageerror", (error) => check(false, `no script error on the page: ${error.message}`));
    await page.goto(pathToFileURL(page_path).href);
    await page.evaluate(() => window.nullscore.ready);
    return page;
}

async function page_reports(page, inputs) {
    const encoded = inputs.map((input) => input.bytes.toString("base64"));
    const reports = await page.evaluate(async (all) => {
        const decode = (text) => Uint8Array.from(atob(text), (c) => c.charCodeAt(0));
        const out = [];
        for (const text of all) {
            out.push(String.fromCharCode(...await window.nullscore.analyse(decode(text))));
        }
        return out;
    }, encoded);
    return reports.map((text) => Buffer.from(text, "latin1"));
}

async function shown_reports(page) {
    return page.$$eval("[data-report]", (elements) => elements.map((shown) => shown.textContent));
}

async function wait_for_reports(page, count) {
    await page.waitForFunction((wanted) => [...document.querySelectorAll("[data-report]")]
        .filter((shown) => shown.textContent !== "").length >= wanted, { timeout: 30000 }, count);
}

async function test_exactness(page) {
    const sample = { name: "the sample", bytes: readFileSync(new URL("../../examples/cipher.txt", import.meta.url)) };
    const generated = generated_inputs(150);
    const inputs = [sample, ...worked_examples, ...generated];
    const reports = await page_reports(page, inputs);
    let equal = 0;
    const labels = new Set();
    for (const [index, input] of inputs.entries()) {
        const expected = cli_report(write_input(`exact-${index}`, input.bytes));
        for (const label of latin1(expected).match(/(Probably null|Maybe null|Questionable null|Probably not null|definitely not null)\n/g) ?? []) {
            labels.add(label);
        }
        if (Buffer.compare(expected, reports[index]) === 0) {
            ++equal;
        } else {
            check(false, `page report of ${input.name} is the command line's`);
        }
    }
    for (const example of worked_examples) {
        const index = inputs.indexOf(example);
        check(latin1(reports[index]) === example.expected, `${example.name}: the stated rows`);
    }
    check(labels.size === 5, "the generated inputs reach all five bands");
    console.log(`exact: ${equal} of ${inputs.length} reports equal to the command line's ` +
        `(the sample, ${worked_examples.length} worked examples, ${generated.length} generated)`);
}

function input_files() {
    const names = ["chosen-nul-ff.bin", "chosen-crlf.txt", "dropped.bin"];
    const contents = [
        Buffer.from("\x00ab\xff\xffab\x00\x7f\x80\x80ab", "latin1"),
        Buffer.from("ab\r\nab\r\nba\r\n\r\n", "latin1"),
        Buffer.from("\nQUICK*BROWN*FOX", "latin1"),
    ];
    return names.map((name, index) => write_input(name, contents[index]));
}

// 20 MiB in blocks of different symbols, so that blocks counted out of order, twice or not at all
// change the report.
function multi_block_file() {
    const random = random_source(99);
    const bytes = Buffer.alloc(20 << 20);
    for (let i = 0; i < bytes.length; ++i) {
        const block = Math.floor(i / (3 << 20));
        bytes[i] = random() < 0.1 ? 0x20 : 0x41 + block * 3 + Math.floor(random() * 4);
    }
    bytes[0] = 0x7e;
    return write_input("multi-block.bin", bytes);
}

async function test_file_input_and_drop(page) {
    const [first, second, dropped] = input_files();
    const large = multi_block_file();
    const before = (await shown_reports(page)).length;
    const input = await page.$('input[type="file"]');
    await input.uploadFile(first, second, large);
    await wait_for_reports(page, before + 3);
    const shown = await shown_reports(page);
    check(shown[before] === latin1(cli_report(first)), "a chosen file with NUL and 0xff");
    check(shown[before + 1] === latin1(cli_report(second)), "a chosen file with CR LF");
    check(shown[before + 2] === latin1(cli_report(large)), "a chosen file of many blocks");

    const client = await page.createCDPSession();
    const data = { items: [], files: [dropped], dragOperationsMask: 1 };
    for (const type of ["dragEnter", "dragOver", "drop"]) {
        await client.send("Input.dispatchDragEvent", { type, x: 200, y: 200, data });
    }
    await wait_for_reports(page, before + 4);
    check((await shown_reports(page))[before + 3] === latin1(cli_report(dropped)),
        "a file dropped on the page");
}

async function test_token_mode(browser, page) {
    const tokens = await page.evaluate(() => {
        const { bytes, tokens } = window.nullscore.transcribe("12 34\t12\r\n\n56  34 12 ");
        return { bytes: [...bytes], tokens };
    });
    check(JSON.stringify(tokens) === JSON.stringify({
        bytes: [0x21, 0x22, 0x21, 0x23, 0x22, 0x21], tokens: ["12", "34", "56"],
    }), "transcribe maps tokens to 0x21, 0x22, ... in order of first appearance");

    const downloads = join(work, "downloads");
    mkdirSync(downloads);
    const client = await page.createCDPSession();
    await client.send("Browser.setDownloadBehavior", { behavior: "allow", downloadPath: downloads });

    const random = random_source(7);
    const cipher = Array.from({ length: 400 }, () => String(10 + Math.floor(random() * 40)))
        .join(" ").replace(/(( \S+){9}) /g, "$1\n");
    await page.$eval("#token-mode", (box) => {
        box.checked = true;
    });
    await page.$eval("#text-input", (area, text) => {
        area.value = text;
    }, cipher);
    const before = (await shown_reports(page)).length;
    await page.click("#analyse-text");
    await wait_for_reports(page, before + 1);
    const article = (await page.$$("article.result")).at(-1);
    const token_cells = await article.$$eval("td.token", (cells) => cells.length);
    check(token_cells > 0, "each row shows its token");
    await (await article.$(".download-transcription")).focus();
    await page.keyboard.press("Enter");
    const path = await wait_for_file(downloads, "pasted-text.transcription.bin");
    check(path !== null && (await shown_reports(page))[before] === latin1(cli_report(path)),
        "token mode: the report is the command line's on the downloaded transcription");

    // A file of groups over several blocks: tokens and UTF-8 characters cut at block ends.
    const groups = Array.from({ length: 60 }, (_, index) => `\u00e9${index}\u4e2d`);
    const words = [];
    for (let size = 0; size < (17 << 20);) {
        const word = pick(random, groups);
        words.push(word);
        size += Buffer.byteLength(word) + 1;
    }
    const token_file = write_input("groups.txt", words.join(random() < 0.5 ? " " : "\r\n"));
    const first_seen = [...new Set(words)];
    const expected_transcription = Buffer.from(words.map((word) => 0x21 + first_seen.indexOf(word)));
    await (await page.$('input[type="file"]')).uploadFile(token_file);
    await wait_for_reports(page, before + 2);
    const file_article = (await page.$$("article.result")).at(-1);
    await (await file_article.$(".download-transcription")).click();
    const file_path = await wait_for_file(downloads, "groups.txt.transcription.bin");
    check(file_path !== null && Buffer.compare(readFileSync(file_path), expected_transcription) === 0,
        "token mode on a file of many blocks: the transcription");
    check((await shown_reports(page))[before + 1] === latin1(cli_report(write_input(
        "groups.bin", expected_transcription))), "token mode on a file of many blocks: the report");

    const many = Array.from({ length: 224 }, (_, index) => `t${index}`).join(" ");
    await page.$eval("#text-input", (area, text) => {
        area.value = text;
    }, many);
    const articles = (await page.$$("article.result")).length;
    await page.click("#analyse-text");
    await page.waitForFunction((count) => document.querySelectorAll("article.result").length > count &&
        !document.querySelector("article.result:last-of-type .result-message").hidden, {}, articles);
    const message = await page.$eval("article.result:last-of-type .result-message", (m) => m.textContent);
    const reported = await page.$eval("article.result:last-of-type [data-report]", (r) => r.textContent);
    check(message.includes("More than 223 distinct tokens") && reported === "",
        "224 distinct tokens: a message and no analysis");
    await page.$eval("#token-mode", (box) => {
        box.checked = false;
    });
}

async function wait_for_file(directory, name) {
    for (let attempt = 0; attempt < 100; ++attempt) {
        if (readdirSync(directory).includes(name)) {
            return join(directory, name);
        }
        await new Promise((done) => setTimeout(done, 100));
    }
    return null;
}

// A large file: the bar moves, the main thread answers meanwhile, and cancel stops the count with
// no report.
async function test_progress_and_cancel(page) {
    const path = join(work, "large.bin");
    writeFileSync(path, "");
    truncateSync(path, 1 << 30);
    const input = await page.$('input[type="file"]');
    await input.uploadFile(path);
    const article = (await page.$$("article.result")).at(-1);
    await page.waitForFunction((a) => {
        const bar = a.querySelector("progress");
        return bar.value > 0 && bar.value < 1;
    }, { polling: 5, timeout: 30000 }, article);
    const delay = await page.evaluate(() => new Promise((done) => {
        const start = performance.now();
        setTimeout(() => done(performance.now() - start), 0);
    }));
    check(delay < 250, `the main thread answers while a file is counted (${delay.toFixed(1)} ms)`);
    await (await article.$(".cancel")).focus();
    await page.keyboard.press("Enter");
    await page.waitForFunction((a) => !a.querySelector(".result-message").hidden, {}, article);
    const state = await article.evaluate((a) => ({
        message: a.querySelector(".result-message").textContent,
        report: a.querySelector("[data-report]").textContent,
    }));
    check(state.message.startsWith("Cancelled") && state.report === "",
        "cancel stops a large file with no report");
}

// Every control reached with Tab and worked with the keyboard alone.
async function test_keyboard(browser) {
    const requests = [];
    const page = await open_page(browser, requests);
    const downloads = join(work, "keyboard-downloads");
    mkdirSync(downloads);
    const client = await page.createCDPSession();
    await client.send("Browser.setDownloadBehavior", { behavior: "allow", downloadPath: downloads });
    const focused = () => page.evaluate(() => document.activeElement.id ||
        document.activeElement.className || document.activeElement.tagName);
    const reached = [];
    for (let step = 0; step < 8; ++step) {
        await page.keyboard.press("Tab");
        reached.push(await focused());
    }
    for (const id of ["text-input", "analyse-text", "load-sample", "file-input", "token-mode"]) {
        check(reached.includes(id), `Tab reaches ${id}`);
    }
    await page.focus("#token-mode");
    await page.keyboard.press("Space");
    check(await page.$eval("#token-mode", (box) => box.checked), "Space ticks the token mode");
    await page.keyboard.press("Space");

    await page.focus("#load-sample");
    await page.keyboard.press("Enter");
    await wait_for_reports(page, 1);
    const sample = latin1(cli_report(resolve(new URL("../../examples/cipher.txt", import.meta.url).pathname)));
    check((await shown_reports(page))[0] === sample, "Enter on the sample button shows its report");

    const order = [];
    for (let step = 0; step < 6; ++step) {
        await page.keyboard.press("Tab");
        order.push(await focused());
    }
    for (const name of ["copy-report", "download-report", "symbol-select"]) {
        check(order.includes(name), `Tab reaches ${name}`);
    }
    await page.focus(".copy-report");
    await page.keyboard.press("Enter");
    await page.waitForFunction(() => document.querySelector(".toolbar-note").textContent !== "");
    check(await page.$eval(".toolbar-note", (n) => n.textContent) === "Report copied.",
        "Enter on Copy report copies it");

    await page.focus(".download-report");
    await page.keyboard.press("Enter");
    const saved = await wait_for_file(downloads, "cipher.txt.nullscore.txt");
    check(saved !== null && latin1(readFileSync(saved)) === sample,
        "Enter on Download report saves the report's exact bytes");

    await page.focus(".symbol-select");
    const before = await page.$eval(".neighbour-summary", (s) => s.textContent);
    await page.keyboard.press("ArrowDown");
    const after = await page.$eval(".neighbour-summary", (s) => s.textContent);
    check(after !== before && after.startsWith("A"), "arrow keys choose another symbol");

    const chooser = page.waitForFileChooser();
    await page.focus("#file-input");
    await page.keyboard.press("Space");
    const [chosen] = input_files();
    await (await chooser).accept([chosen]);
    await wait_for_reports(page, 2);
    check((await shown_reports(page))[1] === latin1(cli_report(chosen)),
        "Space on the file input opens the chooser, and the chosen file is analysed");

    await page.focus("#text-input");
    await page.keyboard.type("THE*QUICK BROWN*FOX\nJUMPS*");
    await page.keyboard.press("Tab");
    await page.keyboard.press("Enter");
    await wait_for_reports(page, 3);
    const typed = write_input("typed.txt", "THE*QUICK BROWN*FOX\nJUMPS*");
    check((await shown_reports(page))[2] === latin1(cli_report(typed)),
        "text typed in and Enter on Analyse text");
    await page.close();
}

async function main() {
    const browser = await launch_chromium(find_chromium());
    try {
        const requests = [];
        const page = await open_page(browser, requests);
        await test_exactness(page);
        await test_file_input_and_drop(page);
        await test_token_mode(browser, page);
        await test_progress_and_cancel(page);
        const page_url = pathToFileURL(page_path).href;
        const others = requests.filter((url) => url !== page_url && !url.startsWith("blob:null/"));
        check(others.length === 0, `no request beyond the page itself: ${others.join(" ")}`);
        await page.close();
        await test_keyboard(browser);
    } finally {
        await browser.close();
        rmSync(work, { recursive: true, force: true });
    }
    if (failures.length > 0) {
        console.log(`${failures.length} checks failed`);
        process.exit(1);
    }
    console.log("all browser checks passed");
}

await main();
