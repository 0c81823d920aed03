#!/usr/bin/env node
// A static file server for the page on the loopback interface: `node web/serve.js DIR [PORT]`
// serves the files of DIR at http://127.0.0.1:PORT/ (PORT 0: any free port) and prints that URL
// as its first line. GET and HEAD only; a path that leaves DIR, or names no regular file, is 404.
'use strict';

const http = require('http');
const fs = require('fs');
const path = require('path');

const kTypes = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.wasm': 'application/wasm',
  '.json': 'application/json',
  '.png': 'image/png',
  '.svg': 'image/svg+xml',
  '.txt': 'text/plain; charset=utf-8',
  '.keys': 'text/plain; charset=utf-8',
  '.md': 'text/plain; charset=utf-8',
};

function main(argv) {
  if (argv.length < 1 || argv.length > 2) {
    process.stderr.write('usage: serve.js DIR [PORT]\n');
    return 2;
  }
  let root;
  try {
    root = fs.realpathSync(argv[0]);
    if (!fs.statSync(root).isDirectory()) throw new Error('not a folder');
  } catch {
    process.stderr.write(`serve.js: ${argv[0]} is no folder\n`);
    return 2;
  }
  const port = argv.length > 1 ? Number(argv[1]) : 8023;
  if (!Number.isInteger(port) || port < 0 || port > 65535) {
    process.stderr.write(`serve.js: not a port: ${argv[1]}\n`);
    return 2;
  }
  const server = http.createServer((request, response) => serve(root, request, response));
  server.on('error', (error) => {
    process.stderr.write(`serve.js: ${error.message}\n`);
    process.exit(1);
  });
  server.listen(port, '127.0.0.1', () => {
    process.stdout.write(`http://127.0.0.1:${server.address().port}/\n`);
    if (process.stdout.isTTY) process.stderr.write(`serving ${root}; Ctrl+C stops it\n`);
  });
  for (const signal of ['SIGINT', 'SIGTERM']) process.on(signal, () => server.close(() => process.exit(0)));
  return undefined;
}

function fail(response, status, text) {
  response.writeHead(status, { 'Content-Type': 'text/plain; charset=utf-8' });
  response.end(`${text}\n`);
}

function serve(root, request, response) {
  if (request.method !== 'GET' && request.method !== 'HEAD') return fail(response, 405, 'GET only');
  let name;
  try {
    name = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
  } catch {
    return fail(response, 400, 'bad path');
  }
  if (name.endsWith('/')) name += 'index.html';
  // Resolved inside the root and then followed through links: what is served stays under it.
  let file;
  try {
    file = fs.realpathSync(path.join(root, path.normalize(name)));
  } catch {
    return fail(response, 404, 'not found');
  }
  if (file !== root && !file.startsWith(root + path.sep)) return fail(response, 404, 'not found');
  fs.stat(file, (error, stat) => {
    if (error || !stat.isFile()) return fail(response, 404, 'not found');
    response.writeHead(200, {
      'Content-Type': kTypes[path.extname(file).toLowerCase()] || 'application/octet-stream',
      'Content-Length': stat.size,
      'Cache-Control': 'no-cache',
    });
    if (request.method === 'HEAD') return response.end();
    fs.createReadStream(file).pipe(response);
    return undefined;
  });
  return undefined;
}

const code = main(process.argv.slice(2));
if (code !== undefined) process.exitCode = code;
