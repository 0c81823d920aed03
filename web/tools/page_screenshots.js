// The README's pictures of the page (`make web-screenshots`): the page in headless Chromium at the
// main menu, at the installation's path screen and at the end of an installation, written to
// docs/web-main-menu.png, docs/web-install-path.png and docs/web-end.png.
'use strict';

const path = require('path');
const h = require('../test/harness');

h.withPage(async ({ scratch, server, browser }) => {
  const docs = path.join(h.kSource, 'docs');
  const page = await h.openPage(browser, `${server.url}?clock=virtual&blink=off`, scratch);
  await page.setViewport({ width: 1240, height: 720 });
  const shot = async (name) => {
    await h.canvasPixels(page); // drawn
    await page.screenshot({ path: path.join(docs, name) });
    console.log(`wrote docs/${name}`);
  };
  await h.screenWaits(page, 'Install Program on Hard-Drive');
  await shot('web-main-menu.png');
  await h.typeInstallation(page, () => shot('web-install-path.png'));
  await h.canvasPixels(page);
  await page.screenshot({ path: path.join(docs, 'web-end.png'), fullPage: true });
  console.log('wrote docs/web-end.png');
});
