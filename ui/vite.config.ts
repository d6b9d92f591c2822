import preact from '@preact/preset-vite';
import type { Plugin } from 'vite';
import { defineConfig } from 'vitest/config';

// The page is served by the program itself from its private origin: the same
// origin needs no CORS attributes, so the tags stay plain.
function plainTags(): Plugin {
  return {
    name: 'shelvora-plain-tags',
    enforce: 'post',
    transformIndexHtml: (html) => html.replace(/ crossorigin(="[^"]*")?/g, ''),
  };
}

export default defineConfig({
  base: '/',
  plugins: [preact(), plainTags()],
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    // One script and one style sheet; no preload helper that would fetch more.
    modulePreload: false,
    assetsInlineLimit: 0,
  },
  test: {
    include: ['src/**/*.test.{ts,tsx}'],
    environment: 'node',
    restoreMocks: true,
  },
});
