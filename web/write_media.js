// node web/write_media.js DIR: the two floppies as DIR/quorvane.img and DIR/bootmoat.img, written
// by the web module itself (the same writer as qvpc mkdist).
'use strict';
const fs = require('fs');
const path = require('path');
const dir = process.argv[2];
const { QvpcEngine } = require(path.join(__dirname, 'engine.js'));
QvpcEngine.load({ dir }).then((engine) => {
  for (const disk of ['quorvane', 'bootmoat'])
    fs.writeFileSync(path.join(dir, disk + '.img'), engine.media(disk));
}).catch((e) => {
  console.error('write_media: ' + e.message);
  process.exit(1);
});
