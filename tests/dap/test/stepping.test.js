// Run control: next over a call of a long loop (run through, not single
// stepped: the simulated ICE answers each command after 0.5 ms, so stepping
// the 20000 passes would take minutes), stepIn and stepOut through three
// nested calls, stepping by instruction, and pause of a running loop (a
// pause while halted must not swallow the next continue).
'use strict';
const assert = require('assert');
const s = require('./session');

describe('stepping', function () {
  let dc;
  beforeEach(async () => {
    dc = s.newClient();
    await dc.start();
  });
  afterEach(async () => {
    await dc.stop();
  });

  async function stopAtLine(text, overrides = {}) {
    await s.start(dc, overrides, async () => {
      await dc.setBreakpointsRequest({ source: { path: s.nestedSource }, breakpoints: [{ line: s.lineOf(text) }] });
    });
    await s.continueToStop(dc);
    await dc.setBreakpointsRequest({ source: { path: s.nestedSource }, breakpoints: [] });
    assert.strictEqual((await s.topFrames(dc))[0].line, s.lineOf(text));
  }

  it('steps over a call of a 20000-pass loop in one run', async function () {
    await stopAtLine('long_loop();', { sim: 'latency_us=500' });
    const before = s.numberOf((await dc.evaluateRequest({ expression: 'bumps', context: 'watch' })).body.result);
    const started = Date.now();
    const stopped = await s.stepAndStop(dc, 'nextRequest');
    assert.ok(Date.now() - started < 15000, `next took ${Date.now() - started} ms`);
    assert.strictEqual(stopped.body.reason, 'step');
    assert.strictEqual((await s.topFrames(dc))[0].line, s.lineOf('long_loop();') + 1);
    const after = s.numberOf((await dc.evaluateRequest({ expression: 'bumps', context: 'watch' })).body.result);
    assert.strictEqual((after - before + 65536) % 65536, 20000);
  });

  it('steps into three nested calls and out again', async () => {
    await stopAtLine('P1 = outer(rounds);');
    const path = [];
    for (let i = 0; i < 3; ++i) {
      const stopped = await s.stepAndStop(dc, 'stepInRequest');
      assert.strictEqual(stopped.body.reason, 'step');
      const frames = await s.topFrames(dc);
      path.push(`${frames[0].name}:${frames[0].line}`);
    }
    assert.deepStrictEqual(path, [`outer:${s.lineOf('unsigned char r = middle(v);')}`,
                                  `middle:${s.lineOf('unsigned char r = leaf(v);')}`,
                                  `leaf:${s.lineOf('trail[v & 7] = v;')}`]);
    assert.deepStrictEqual((await s.topFrames(dc)).map((f) => f.name), ['leaf', 'middle', 'outer', 'main']);
    const out = [];
    for (let i = 0; i < 3; ++i) {
      await s.stepAndStop(dc, 'stepOutRequest');
      out.push((await s.topFrames(dc)).map((f) => f.name).join('<'));
    }
    assert.deepStrictEqual(out, ['middle<outer<main', 'outer<main', 'main']);
  });

  it('steps one instruction with instruction granularity', async () => {
    await s.start(dc);
    const before = (await s.topFrames(dc))[0].instructionPointerReference;
    const code = await dc.disassembleRequest({ memoryReference: before, instructionCount: 2 });
    await s.stepAndStop(dc, 'nextRequest', { granularity: 'instruction' });
    const after = (await s.topFrames(dc))[0].instructionPointerReference;
    assert.strictEqual(after, code.body.instructions[1].address);
  });

  it('pauses a running loop; a pause while halted leaves the next continue running', async () => {
    await s.start(dc, { stopOnEntry: false }, async () => {}, false);
    await new Promise((resolve) => setTimeout(resolve, 300));
    const paused = dc.waitForEvent('stopped');
    await dc.pauseRequest({ threadId: 1 });
    assert.strictEqual((await paused).body.reason, 'pause');
    await dc.pauseRequest({ threadId: 1 });  // halted already
    await dc.continueRequest({ threadId: 1 });
    const early = await Promise.race([dc.waitForEvent('stopped', 1000).then(() => 'stopped', () => 'running')]);
    assert.strictEqual(early, 'running', 'the earlier pause stopped the continue');
    const again = dc.waitForEvent('stopped');
    await dc.pauseRequest({ threadId: 1 });
    assert.strictEqual((await again).body.reason, 'pause');
  });
});
