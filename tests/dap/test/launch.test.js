// Launch, attach and the end of a session: the download with its progress,
// the entry stop (main with symbols, the reset vector without), launches
// that name files that are not there, restart, disconnect, and a client
// that connects over TCP.
'use strict';
const assert = require('assert');
const cp = require('child_process');
const fs = require('fs');
const path = require('path');
const s = require('./session');

describe('launch', function () {
  let dc;
  beforeEach(async () => {
    dc = s.newClient();
    await dc.start();
  });
  afterEach(async () => {
    if (dc) await dc.stop();
    dc = null;
  });

  it('downloads with progress events and stops on entry at main', async () => {
    const stopped = await s.start(dc);
    const kinds = dc.received.filter((m) => m.type === 'event').map((m) => m.event);
    const starts = dc.received.filter((m) => m.event === 'progressStart').map((m) => m.body.title);
    assert.deepStrictEqual(starts, ['Download: program', 'Download: verify']);
    assert.ok(kinds.indexOf('progressEnd') > kinds.indexOf('progressStart'));
    const updates = dc.received.filter((m) => m.event === 'progressUpdate').map((m) => m.body.percentage);
    assert.strictEqual(Math.max(...updates), 100);
    // Progress comes before the launch is answered, the entry stop after it.
    assert.ok(kinds.lastIndexOf('progressEnd') < kinds.indexOf('initialized'));
    assert.strictEqual(stopped.body.reason, 'entry');
    assert.strictEqual(stopped.body.description, 'main');
    const frames = await s.topFrames(dc);
    assert.strictEqual(frames[0].name, 'main');
    assert.strictEqual(frames[0].line, s.lineOf('rounds++;'));
    assert.strictEqual(path.basename(frames[0].source.path), 'nested.c');
    assert.ok(fs.existsSync(frames[0].source.path));
  });

  it('stops at the reset vector when no debug file is found', async () => {
    const folder = s.scratchFolder();
    const program = path.join(folder, 'counter.ihx');
    fs.copyFileSync(s.counterProgram, program);
    const stopped = await s.start(dc, { program });
    assert.strictEqual(stopped.body.reason, 'entry');
    assert.strictEqual(stopped.body.description, 'reset vector');
    const frames = await s.topFrames(dc);
    assert.strictEqual(frames.length, 1);
    assert.strictEqual(frames[0].instructionPointerReference, '0x0000');
    const said = dc.received.filter((m) => m.event === 'output').map((m) => m.body.output).join('');
    assert.match(said, /no symbols/);
  });

  // Launches the adapter refuses, each with an error naming the fault.
  const refusals = [
    { name: 'a program that does not exist', args: { program: '/nonexistent/gone.ihx' }, message: /gone\.ihx/ },
    { name: 'a debug file that does not exist', args: { symbols: '/nonexistent/gone.cdb' }, message: /gone\.cdb/ },
    { name: 'a debug file of another program', args: { program: 'COUNTER', symbols: 'NESTED_CDB' },
      message: /nested\.cdb|counter\.ihx/ },
    { name: 'an unknown chip', args: { chip: 'TK0000' }, message: /TK0000/ },
  ];
  for (const refusal of refusals) {
    it(`refuses ${refusal.name} and goes on`, async () => {
      await dc.initializeRequest();
      const args = { ...refusal.args };
      if (args.program === 'COUNTER') args.program = s.counterProgram;
      if (args.symbols === 'NESTED_CDB') args.symbols = s.nestedProgram.replace(/\.ihx$/, '.cdb');
      await assert.rejects(dc.launchRequest({ program: s.nestedProgram, chip: 'TK7325', sim: '1',
                                              project: s.scratchFolder(), ...args }),
                           refusal.message);
      const threads = await dc.threadsRequest();
      assert.strictEqual(threads.body.threads.length, 1);
    });
  }

  it('takes the chip the ICE reports when the launch names none', async () => {
    const stopped = await s.start(dc, { chip: undefined });
    assert.strictEqual(stopped.body.reason, 'entry');
    const said = dc.received.filter((m) => m.event === 'output').map((m) => m.body.output).join('');
    assert.match(said, /chip: TK7325 \(reported by the ICE's target\)/);
  });

  it('restarts through the driver reset and stops on entry again', async () => {
    await s.start(dc, {}, async () => {
      await dc.setFunctionBreakpointsRequest({ breakpoints: [{ name: 'leaf' }] });
    });
    await s.continueToStop(dc);
    assert.strictEqual((await s.topFrames(dc))[0].name, 'leaf');
    const stopped = dc.waitForEvent('stopped');
    await dc.restartRequest({});
    assert.strictEqual((await stopped).body.reason, 'entry');
    assert.strictEqual((await s.topFrames(dc))[0].name, 'main');
    const rounds = await dc.evaluateRequest({ expression: 'rounds', context: 'watch', frameId: 0 });
    assert.strictEqual(s.numberOf(rounds.body.result), 0, 'the program starts again from its reset');
  });

  it('disconnects, saying the target stays halted', async () => {
    await s.start(dc);
    await dc.disconnectRequest({});
    const said = dc.received.filter((m) => m.event === 'output').map((m) => m.body.output).join('');
    assert.match(said, /disconnected: the target stays halted at 0x[0-9a-f]{4}/);
    dc = null;
  });

  it('ends with exited and terminated on terminate', async () => {
    await s.start(dc);
    const terminated = dc.waitForEvent('terminated');
    await dc.terminateRequest({});
    await terminated;
    const exited = dc.received.find((m) => m.event === 'exited');
    assert.strictEqual(exited.body.exitCode, 0);
  });
});

describe('the VS Code extension', function () {
  // Each launch and attach attribute the extension offers is one the
  // adapter checks: a value of the wrong kind is refused, naming it.
  const extension = require('../../../editors/vscode/package.json');
  const debuggerEntry = extension.contributes.debuggers.find((d) => d.type === 'morvid');
  for (const request of ['launch', 'attach']) {
    it(`offers ${request} attributes the adapter knows`, async () => {
      const dc = s.newClient();
      await dc.start();
      try {
        await dc.initializeRequest();
        const properties = debuggerEntry.configurationAttributes[request].properties;
        assert.ok(Object.keys(properties).length > 0);
        for (const [name, property] of Object.entries(properties)) {
          const wrong = property.type === 'boolean' ? 'yes' : 5;
          await assert.rejects(dc.send(request, { program: s.nestedProgram, chip: 'TK7325', [name]: wrong }),
                               new RegExp(`"${name}" must be`));
        }
      } finally {
        await dc.stop();
      }
    });
  }
});

describe('attach', function () {
  it('connects without a download and says that connecting reset the target', async () => {
    const project = s.scratchFolder();
    // The flash holds the program already: the simulated ICE loads it.
    const dc = s.newClient();
    await dc.start();
    try {
      await dc.initializeRequest();
      await dc.attachRequest({ program: s.nestedProgram, chip: 'TK7325', project,
                               sim: `flash=${s.nestedProgram}`, stopOnEntry: true });
      const stopped = dc.waitForEvent('stopped');
      await dc.configurationDoneRequest();
      assert.strictEqual((await stopped).body.reason, 'entry');
      const said = dc.received.filter((m) => m.event === 'output').map((m) => m.body.output).join('');
      assert.match(said, /connecting reset the target/);
      assert.ok(!dc.received.some((m) => m.event === 'progressStart'), 'an attach downloads nothing');
      assert.strictEqual((await s.topFrames(dc))[0].name, 'main');
    } finally {
      await dc.stop();
    }
  });
});

describe('--port', function () {
  it('serves one client on 127.0.0.1', async () => {
    const server = cp.spawn(s.morvid, ['dap', '--port', '0'], { stdio: ['ignore', 'ignore', 'pipe'] });
    try {
      const port = await new Promise((resolve, reject) => {
        let text = '';
        server.stderr.on('data', (data) => {
          text += data;
          const match = /listening on 127\.0\.0\.1:(\d+)/.exec(text);
          if (match) resolve(Number(match[1]));
        });
        server.on('exit', () => reject(new Error(`morvid dap ended: ${text}`)));
      });
      const dc = s.newClient();
      await dc.start(port);
      dc.defaultTimeout = 20000;
      const stopped = await s.start(dc);
      assert.strictEqual(stopped.body.reason, 'entry');
      await dc.disconnectRequest({});
      await new Promise((resolve) => server.on('exit', resolve));
    } finally {
      server.kill();
    }
  });
});
