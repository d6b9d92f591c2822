// One start of the window for first_search.sh: from the start to the loaded page;
// a search through the page's bridge as soon as the page is there, timed inside the
// page; then the same search every 100 ms until one answers within 60 ms; then five
// more. Prints one JSON line. With SHELVORA_BENCH_WAIT_FOR set, the window is kept
// open until that file exists (the search index kept for the next start), at most 60 s.
import { existsSync } from 'node:fs';
import { WebDriver } from '../../tests/host/webdriver.mjs';

const driver = new WebDriver();
const started = Date.now();
await driver.start();
try {
  await driver.waitForPage();
  const pageMs = Date.now() - started;
  const search = () => driver.executeAsync(
    `const start = performance.now();
     const hits = await window.shelvora.callCommand('search_files', { query: 'img' });
     return [performance.now() - start, hits.length];`);
  const [firstMs, hits] = await search();
  // Then a search every 100 ms until one answers within the 60 ms goal.
  let instantMs = null;
  while (instantMs === null && Date.now() - started < 30000) {
    await new Promise((resolve) => setTimeout(resolve, 100));
    if ((await search())[0] <= 60) instantMs = Date.now() - started;
  }
  const warmMs = [];
  for (let i = 0; i < 5; i += 1) warmMs.push((await search())[0]);
  const waitFor = process.env.SHELVORA_BENCH_WAIT_FOR;
  for (const until = Date.now() + 60000; waitFor && !existsSync(waitFor) && Date.now() < until;) {
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  console.log(JSON.stringify({ page_ms: pageMs, first_ms: firstMs, instant_ms: instantMs, warm_ms: warmMs, hits }));
} finally {
  await driver.stop();
}
