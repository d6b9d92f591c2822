// What the X server knows about Shelvora's windows: found by title, their class,
// their icons, and the pop-up menus on screen. Reads through xdotool, xprop,
// xwininfo and ImageMagick.
import { execFileSync } from 'node:child_process';

const run = (command, args) => execFileSync(command, args, { encoding: 'utf8', maxBuffer: 64 << 20 });

// The visible top-level window titled exactly `title`, or null.
export function windowTitled(title) {
  try {
    return run('xdotool', ['search', '--onlyvisible', '--name', `^${title}$`]).trim().split('\n')[0];
  } catch {
    return null;  // xdotool fails when no window matches
  }
}

// WM_CLASS as [instance, class].
export function windowClass(id) {
  return [...run('xprop', ['-id', id, 'WM_CLASS']).matchAll(/"([^"]*)"/g)].map((match) => match[1]);
}

// The renderings in _NET_WM_ICON: { "<w>x<h>": [ARGB pixel, ...] }.
export function windowIcons(id) {
  const text = run('xprop', ['-id', id, '-notype', '32c', '_NET_WM_ICON']);
  if (!text.includes('=')) return {};
  const numbers = text.slice(text.indexOf('=') + 1).split(',').map((n) => Number(n.trim()));
  const icons = {};
  for (let i = 0; i + 2 <= numbers.length; ) {
    const [width, height] = numbers.slice(i, i + 2);
    icons[`${width}x${height}`] = numbers.slice(i + 2, i + 2 + width * height);
    i += 2 + width * height;
  }
  return icons;
}

// A PNG file's pixels in _NET_WM_ICON's form: one ARGB number each.
export function pngAsArgb(path) {
  const rgba = execFileSync('convert', [path, '-depth', '8', 'rgba:-'], { maxBuffer: 64 << 20 });
  const pixels = [];
  for (let i = 0; i < rgba.length; i += 4)
    pixels.push(((rgba[i + 3] << 24) | (rgba[i] << 16) | (rgba[i + 1] << 8) | rgba[i + 2]) >>> 0);
  return pixels;
}

// Where the window's top left corner is on the screen.
export function windowOrigin(id) {
  const shell = run('xdotool', ['getwindowgeometry', '--shell', id]);
  return { x: Number(/X=(\d+)/.exec(shell)[1]), y: Number(/Y=(\d+)/.exec(shell)[1]) };
}

// The pop-up menus mapped on screen (GTK marks its menus' windows as such).
export function popupMenus() {
  const ids = [...run('xwininfo', ['-root', '-children']).matchAll(/^\s+(0x[0-9a-f]+)/gm)].map((m) => m[1]);
  return ids.filter((id) => {
    try {
      return /Map State: IsViewable/.test(run('xwininfo', ['-id', id])) &&
        /_NET_WM_WINDOW_TYPE_POPUP_MENU/.test(run('xprop', ['-id', id, '_NET_WM_WINDOW_TYPE']));
    } catch {
      return false;  // gone meanwhile
    }
  });
}

export function xdotool(...args) {
  return run('xdotool', args.map(String)).trim();
}
