// Starting Debian's chromium headless for the page's tests and benchmark: a fresh profile, no
// background traffic, and the sandbox off only where it cannot work (as root).
import { accessSync, constants, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { delimiter, join } from "node:path";

import puppeteer from "puppeteer-core";

function executable(path) {
    try {
        accessSync(path, constants.X_OK);
        return true;
    } catch {
        return false;
    }
}

// CHROMIUM, else chromium or chromium-browser on PATH, else null.
export function find_chromium() {
    if (process.env.CHROMIUM) {
        return executable(process.env.CHROMIUM) ? process.env.CHROMIUM : null;
    }
    for (const directory of (process.env.PATH ?? "").split(delimiter)) {
        for (const name of ["chromium", "chromium-browser"]) {
            if (directory !== "" && executable(join(directory, name))) {
                return join(directory, name);
            }
        }
    }
    return null;
}

export async function launch_chromium(path) {
    const profile = mkdtempSync(join(tmpdir(), "nullscore-chromium-"));
    const args = [
        "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
        "--disable-background-networking", "--disable-component-update", "--disable-sync",
        `--user-data-dir=${profile}`,
    ];
    if (process.getuid?.() === 0) {
        args.push("--no-sandbox");
    }
    const browser = await puppeteer.launch({
        executablePath: path, headless: true, args, ignoreDefaultArgs: ["--headless=new"],
        defaultViewport: { width: 1280, height: 900 },
    });
    // The profile goes once the browser has exited: on a mere disconnect it may still be writing.
    const close = browser.close.bind(browser);
    browser.close = async () => {
        await close();
        rmSync(profile, { recursive: true, force: true, maxRetries: 5, retryDelay: 200 });
    };
    return browser;
}
