// Opens a report page (file://) in headless Chromium through playwright-core and checks it as a person would
// see it: every <img> loaded with the natural size its tag gives, the page carries a Content-Security-Policy that
// allows no script, no script ran (no dialog, no script element, no event handler attribute, no request outside
// the folder), and each text given with --text is shown as text (markup in it made no element: every image is
// one the program numbered). Saves a full-page screenshot.
//
//   node check_report.mjs <index.html> <screenshot.png> [--text TEXT]... [--min-images N]
//
// The browser is Chromium from CHROMIUM (a path), else the first chromium or chromium-browser on PATH; none is
// ever downloaded.
import { chromium } from 'playwright-core';
import { accessSync, constants } from 'node:fs';
import { delimiter, join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';

function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const dir of (process.env.PATH || '').split(delimiter)) {
    for (const name of ['chromium', 'chromium-browser']) {
      const candidate = join(dir, name);
      try {
        accessSync(candidate, constants.X_OK);
        return candidate;
      } catch {}
    }
  }
  return null;
}

const args = process.argv.slice(2);
const texts = [];
let minImages = 1;
const positional = [];
for (let i = 0; i < args.length; i++) {
  if (args[i] === '--text') texts.push(args[++i]);
  else if (args[i] === '--min-images') minImages = Number(args[++i]);
  else positional.push(args[i]);
}
if (positional.length !== 2) {
  console.error('usage: node check_report.mjs <index.html> <screenshot.png> [--text TEXT]... [--min-images N]');
  process.exit(2);
}
const [pagePath, screenshotPath] = positional;
const executablePath = findChromium();
if (!executablePath) {
  console.error('check_report: no chromium on PATH (or in CHROMIUM)');
  process.exit(2);
}

const failures = [];
let passed = 0;
function check(ok, what) {
  if (ok) passed++;
  else failures.push(what);
}

const browser = await chromium.launch({
  executablePath,
  headless: true,
  args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
         '--disable-component-update', '--disable-sync'],
});
try {
  const page = await browser.newPage({ viewport: { width: 1280, height: 900 } });
  const dialogs = [];
  page.on('dialog', async (dialog) => {
    dialogs.push(dialog.message());
    await dialog.dismiss();
  });
  const requests = [];
  page.on('request', (request) => requests.push(request.url()));
  await page.goto(pathToFileURL(resolve(pagePath)).href, { waitUntil: 'load' });

  const state = await page.evaluate(() => {
    const images = [...document.images].map((img) => ({
      src: img.getAttribute('src'),
      complete: img.complete,
      naturalWidth: img.naturalWidth,
      naturalHeight: img.naturalHeight,
      width: Number(img.getAttribute('width')),
      height: Number(img.getAttribute('height')),
    }));
    const csp = document.querySelector('meta[http-equiv="Content-Security-Policy"]');
    return {
      images,
      csp: csp ? csp.getAttribute('content') : null,
      scripts: document.scripts.length,
      handlers: [...document.querySelectorAll('*')].filter((e) =>
        [...e.attributes].some((a) => a.name.startsWith('on'))).length,
      text: document.body.innerText,
    };
  });

  check(state.images.length >= minImages, `at least ${minImages} images (found ${state.images.length})`);
  for (const img of state.images) {
    check(/^img-\d{5}\.png$/.test(img.src), `image name ${img.src} is one the program numbered`);
    check(img.complete && img.naturalWidth === img.width && img.naturalHeight === img.height,
          `${img.src} loaded at ${img.width} x ${img.height} (natural ${img.naturalWidth} x ${img.naturalHeight})`);
  }
  check(state.csp !== null && state.csp.includes("default-src 'none'") && !state.csp.includes('script-src'),
        `a Content-Security-Policy that allows no script (${state.csp})`);
  check(state.scripts === 0, `no script element (found ${state.scripts})`);
  check(state.handlers === 0, `no element with an event handler attribute (found ${state.handlers})`);
  check(dialogs.length === 0, `no dialog opened (${dialogs.join(', ')})`);
  const outside = requests.filter((url) => !url.startsWith('file:'));
  check(outside.length === 0, `nothing fetched from outside the folder (${outside.join(', ')})`);
  for (const text of texts) {
    check(state.text.includes(text), `the text ${JSON.stringify(text)} is shown`);
  }
  await page.screenshot({ path: screenshotPath, fullPage: true });
} finally {
  await browser.close();
}

for (const failure of failures) console.log(`FAILED: ${failure}`);
console.log(`check_report: ${passed} passed, ${failures.length} failed`);
process.exit(failures.length === 0 ? 0 : 1);
