// The .deb as a user gets it: made by CPack from the build tree, checked by the
// desktop's own validators and lintian, unpacked into a temporary root, and its
// installed `shelvora` started there on a private display (with_display.sh)
// with a temporary APPDATA: a window titled "Shelvora" with the installed icon,
// showing the page.
// Environment: SHELVORA_BUILD_DIR, SHELVORA_VERSION, SHELVORA_APP_ID.
import assert from 'node:assert/strict';
import { execFileSync, spawn, spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, readdirSync, rmSync } from 'node:fs';
import { after, before, test } from 'node:test';

import { sleep, waitFor } from '../host/webdriver.mjs';
import { pngAsArgb, windowClass, windowIcons, windowTitled } from '../host/x11.mjs';

const { SHELVORA_BUILD_DIR: build, SHELVORA_VERSION: version, SHELVORA_APP_ID: id } = process.env;
const work = mkdtempSync('/tmp/shelvora-package-test.');
const root = `${work}/root`;
const deb = `${work}/out/shelvora_${version}_amd64.deb`;

const run = (command, args, options = {}) => execFileSync(command, args, { encoding: 'utf8', ...options });
// A checker's exit status and everything it printed.
function check(command, args) {
  const result = spawnSync(command, args, { encoding: 'utf8' });
  if (result.error) throw result.error;
  return { status: result.status, output: (result.stdout + result.stderr).trim() };
}

before(() => {
  run('cpack', ['--config', `${build}/CPackConfig.cmake`, '-B', `${work}/out`], { stdio: ['ignore', 'ignore', 'inherit'] });
  run('dpkg-deb', ['-x', deb, root]);
});

after(() => rmSync(work, { recursive: true, force: true }));

test('the package is shelvora_<version>_amd64.deb with its dependencies read from the programs', () => {
  const field = (name) => run('dpkg-deb', ['--field', deb, name]).trim();
  assert.deepEqual(['Package', 'Version', 'Architecture', 'Section', 'Priority'].map(field),
    ['shelvora', version, 'amd64', 'utils', 'optional']);
  const depends = field('Depends').split(/,\s*/).map((d) => d.split(' ')[0]);
  for (const library of ['libc6', 'libstdc++6', 'libgtk-3-0', 'libwebkit2gtk-4.1-0', 'libsqlite3-0', 'libjpeg62-turbo', 'libpng16-16', 'libwebp7', 'libarchive13'])
    assert.ok(depends.includes(library), `Depends lacks ${library}: ${depends.join(', ')}`);
  assert.match(field('Description'), /^searchable catalogue of the files in your folders\n .{20,}/);
});

test('the package holds the programs and everything a desktop looks for', () => {
  const icons = [16, 24, 32, 48, 64, 128, 256, 512].map((s) => `usr/share/icons/hicolor/${s}x${s}/apps/${id}.png`);
  for (const file of [
    'usr/bin/shelvora', 'usr/bin/shelvora-bridge',
    `usr/share/applications/${id}.desktop`, `usr/share/metainfo/${id}.metainfo.xml`,
    `usr/share/icons/hicolor/scalable/apps/${id}.svg`, ...icons,
    'usr/share/man/man1/shelvora.1.gz', 'usr/share/man/man1/shelvora-bridge.1.gz',
    'usr/share/doc/shelvora/copyright', 'usr/share/doc/shelvora/changelog.gz',
  ]) assert.ok(existsSync(`${root}/${file}`), `missing ${file}`);
  for (const size of [16, 256]) {
    assert.equal(run('identify', ['-format', '%wx%h', `${root}/usr/share/icons/hicolor/${size}x${size}/apps/${id}.png`]), `${size}x${size}`);
  }
  assert.match(run('sh', ['-c', `zcat "$1" | man -l - 2>&1 | head -5`, 'man', `${root}/usr/share/man/man1/shelvora.1.gz`]),
    /shelvora - keep a searchable catalogue/);
  assert.match(run('cat', [`${root}/usr/share/doc/shelvora/copyright`]), /No licence has been chosen for Shelvora/);
});

test('the menu entry and the AppStream data pass their validators', () => {
  const desktop = check('desktop-file-validate', [`${root}/usr/share/applications/${id}.desktop`]);
  assert.deepEqual(desktop, { status: 0, output: '' });
  const metainfo = check('appstreamcli', ['validate', '--no-net', '--explain', `${root}/usr/share/metainfo/${id}.metainfo.xml`]);
  assert.equal(metainfo.status, 0, metainfo.output);
  // The tree as installed: the entry, its icon and the metainfo belong together.
  const tree = check('appstreamcli', ['validate-tree', '--no-net', root]);
  assert.equal(tree.status, 0, tree.output);
});

test('lintian finds no error', () => {
  const lintian = check('lintian', ['--fail-on', 'error', '--tag-display-limit', '0', deb]);
  console.log(lintian.output.split('\n').map((line) => `# ${line}`).join('\n'));
  assert.equal(lintian.status, 0, lintian.output);
  assert.doesNotMatch(lintian.output, /^E: /m);
});

test('the installed shelvora opens a window titled Shelvora with its icon, showing the page', async () => {
  const appdata = `${work}/appdata`;
  const program = spawn(`${root}/usr/bin/shelvora`, [], {
    env: { ...process.env, APPDATA: appdata, NO_AT_BRIDGE: '1', XDG_DATA_DIRS: `${root}/usr/share:/usr/share` },
    stdio: ['ignore', 'inherit', 'inherit'],
  });
  try {
    const window = await waitFor('the window titled Shelvora', () => windowTitled('Shelvora'), 30000);
    assert.deepEqual(windowClass(window), [id, id]);
    assert.deepEqual(windowIcons(window)['48x48'], pngAsArgb(`${root}/usr/share/icons/hicolor/48x48/apps/${id}.png`));
    // The page asks for the folder list first: the catalogue appears under APPDATA.
    await waitFor('the catalogue under APPDATA', () => existsSync(`${appdata}/Shelvora/data/archive.db`), 30000);
    const shot = `${work}/window.png`;
    const colours = await waitFor('a drawn window', async () => {
      run('import', ['-window', window, shot]);
      const count = Number(run('identify', ['-format', '%k', shot]));
      return count > 16 && count;
    }, 30000);
    console.log(`# screenshot of the installed program: ${colours} colours`);
    assert.equal(run('identify', ['-format', '%wx%h', shot]), '800x600');
  } finally {
    program.kill('SIGTERM');
    await new Promise((resolve) => (program.exitCode !== null ? resolve() : program.once('exit', resolve)));
  }
  assert.deepEqual(readdirSync(appdata), ['Shelvora']);
});
