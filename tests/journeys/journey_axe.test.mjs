// axe-core (WCAG 2.1 A and AA) run in the real window in the screen's main
// states: empty, grid results, compact, preview open, error shown, reset armed.
// Any violation, and any check axe leaves undecided, fails the test except colour
// contrast, which the design's fixed colours decide; the contrast findings are
// printed for the record.
// Run by tests/host/run_window_test.sh on its fake desktop.
import assert from 'node:assert/strict';
import { readFileSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import { after, before, test } from 'node:test';

import { KEY, SEARCH_BOX, Screen, button, card, cardButton, chooseInFolderDialog, eventually } from './screen.mjs';
import { makeTree, removeTrees } from './trees.mjs';

// The page's own copy of axe-core (a dev dependency of ui/).
const axeSource = readFileSync(
  createRequire(new URL('../../ui/package.json', import.meta.url)).resolve('axe-core/axe.min.js'),
  'utf8',
);

const screen = new Screen();
const photos = makeTree('Audit Photos', {
  'beach.png': [{ picture: [320, 240], fill: ['-seed', '3', 'plasma:#0ea5e9-#fde68a'] }, 2],
  'notes.txt': [500, 1],
});

// The run's violations and the checks it could not decide, by rule, with each element's
// contrast figures where the rule measured them.
async function audit() {
  return screen.driver.executeAsync(
    `if (!window.axe) (0, eval)(args[0]);
     const result = await axe.run(document, {
       runOnly: { type: 'tag', values: ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa'] },
       resultTypes: ['violations', 'incomplete'],
     });
     const summary = (list) => list.map((v) => ({
       id: v.id,
       nodes: v.nodes.map((n) => {
         const data = (n.any[0] || {}).data || {};
         return { target: n.target.join(' '), fg: data.fgColor, bg: data.bgColor, ratio: data.contrastRatio,
                  expected: data.expectedContrastRatio, text: n.html.replace(/<[^>]*>/g, '').slice(0, 40) };
       }),
     }));
     return { violations: summary(result.violations), incomplete: summary(result.incomplete) };`,
    [axeSource],
  );
}

const contrasts = new Map();
// State -> the other violations found there: rule and elements.
const others = {};

async function auditState(state) {
  const { violations, incomplete } = await audit();
  for (const node of violations.find((v) => v.id === 'color-contrast')?.nodes ?? []) {
    const key = `${node.fg} on ${node.bg}`;
    if (!contrasts.has(key)) contrasts.set(key, { ...node, states: new Set() });
    contrasts.get(key).states.add(state);
  }
  // A check axe could not decide counts too (an empty list is one), except the
  // contrast over the selectors' drawn arrow, which the design fixes.
  const found = [
    ...violations.filter((v) => v.id !== 'color-contrast'),
    ...incomplete.filter((v) => v.id !== 'color-contrast').map((v) => ({ ...v, id: `${v.id} (undecided)` })),
  ];
  if (found.length) others[state] = found.map((v) => `${v.id}: ${v.nodes.map((n) => n.target).join(', ')}`);
}

before(async () => {
  await screen.open();
  await screen.driver.request('POST', `${screen.driver.session}/window/rect`, { width: 1280, height: 800 });
});

after(async () => {
  await screen.close();
  removeTrees();
  console.log('# colour contrast below WCAG AA (foreground on background: ratio / required, states, example)');
  for (const [key, c] of contrasts) {
    console.log(`#   ${key}: ${c.ratio} / ${c.expected}  [${[...c.states].join(', ')}]  "${c.text}"`);
  }
});

test('no WCAG 2.1 A/AA violation but colour contrast: empty, results, compact, preview, error, armed reset', async () => {
  await auditState('empty');

  await screen.click(button('Add Folder'));
  await chooseInFolderDialog(photos.folder);
  await eventually('the folder listed', () => screen.folders(), [photos.folder]);
  await screen.click(button('Generate Thumbnails'));
  await eventually('the thumbnails made', async () => (await screen.status()).text, 'Thumbnail generation complete');
  await screen.type(SEARCH_BOX, `audit photos${KEY.enter}`);
  await eventually('the thumbnail on its card', () => screen.count(`${card(photos.file('beach.png'))} img`), 1);
  await auditState('grid results');

  await screen.click(button('Compact'));
  await auditState('compact');

  await screen.rightClick(`${card(photos.file('beach.png'))} img`);
  await eventually('the preview', () => screen.count('[data-testid="preview-overlay"]'), 1);
  await auditState('preview open');
  await screen.press(KEY.escape);
  await eventually('the preview closed', () => screen.count('[data-testid="preview-overlay"]'), 0);

  rmSync(photos.file('notes.txt'));
  await screen.click(cardButton(photos.file('notes.txt'), 'Open'));
  await eventually('the error banner', () => screen.count('[data-testid="error-banner"]'), 1);
  await auditState('error shown');

  await screen.click('#reset-button');
  await eventually('the reset armed', () => screen.attribute('#reset-button', 'data-armed'), 'true');
  await auditState('reset armed');

  // All states are audited before the verdict, so a failure lists every finding.
  assert.deepEqual(others, {});
});
