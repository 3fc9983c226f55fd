// Breakpoints as a client sets them: C lines (one without code moves to the
// next line with code), functions, code addresses, hit counts, conditions,
// and the ICE's four slots.
'use strict';
const assert = require('assert');
const s = require('./session');

describe('breakpoints', function () {
  let dc;
  beforeEach(async () => {
    dc = s.newClient();
    await dc.start();
  });
  afterEach(async () => {
    await dc.stop();
  });

  const leafLine = () => s.lineOf('trail[v & 7] = v;');

  it('stops at a line breakpoint with its id, the call stack and the right locals', async () => {
    const line = s.lineOf('return (unsigned char)(r + 3);');
    let id;
    const stopped = await s.start(dc, { stopOnEntry: false }, async () => {
      const set = await dc.setBreakpointsRequest({ source: { path: s.nestedSource }, breakpoints: [{ line }] });
      assert.strictEqual(set.body.breakpoints[0].verified, true);
      assert.strictEqual(set.body.breakpoints[0].line, line);
      id = set.body.breakpoints[0].id;
    });
    assert.strictEqual(stopped.body.reason, 'breakpoint');
    assert.deepStrictEqual(stopped.body.hitBreakpointIds, [id]);
    const frames = await s.topFrames(dc);
    assert.deepStrictEqual(frames.map((f) => f.name), ['outer', 'main']);
    assert.strictEqual(frames[0].line, line);
    assert.strictEqual(frames[1].line, s.lineOf('P1 = outer(rounds);'));
    // The first round: outer(1) got middle(1) = leaf(1) * 2 = 4.
    assert.strictEqual(s.numberOf(s.valueOf(await s.scopeVariables(dc, 'Locals'), 'r')), 4);
    assert.strictEqual(s.numberOf(s.valueOf(await s.scopeVariables(dc, 'Globals'), 'rounds')), 1);
    // The next round stops there again with the next values.
    await s.continueToStop(dc);
    assert.strictEqual(s.numberOf(s.valueOf(await s.scopeVariables(dc, 'Locals'), 'r')), 6);
  });

  it('takes a breakpoint set while the target runs, without a pause in between', async () => {
    await s.start(dc, { stopOnEntry: false }, async () => {}, false);
    await new Promise((resolve) => setTimeout(resolve, 300));
    const stopped = dc.waitForEvent('stopped');
    const set = await dc.setBreakpointsRequest({ source: { path: s.nestedSource },
                                                 breakpoints: [{ line: s.lineOf('bumps++;') }] });
    assert.strictEqual(set.body.breakpoints[0].verified, true);
    assert.strictEqual((await stopped).body.reason, 'breakpoint');
    assert.ok(!dc.received.some((m) => m.event === 'stopped' && m.body.reason === 'pause'));
    assert.strictEqual((await s.topFrames(dc))[0].name, 'bump');
  });

  it('moves a line without code to the next line with code and says so', async () => {
    const blank = s.lineOf('void bump(void) {') - 1;  // the empty line before bump
    await s.start(dc, {}, async () => {
      const set = await dc.setBreakpointsRequest({ source: { path: s.nestedSource }, breakpoints: [{ line: blank }] });
      const placed = set.body.breakpoints[0];
      assert.strictEqual(placed.verified, true);
      assert.ok(placed.line > blank, `moved to ${placed.line}`);
      assert.match(placed.message, new RegExp(`line ${blank} has no code`));
    });
  });

  it('stops at a function breakpoint after the function entry code', async () => {
    await s.start(dc, {}, async () => {
      const set = await dc.setFunctionBreakpointsRequest({ breakpoints: [{ name: 'middle' }, { name: 'no_such' }] });
      assert.strictEqual(set.body.breakpoints[0].verified, true);
      assert.strictEqual(set.body.breakpoints[1].verified, false);
      assert.match(set.body.breakpoints[1].message, /no_such/);
    });
    const stopped = await s.continueToStop(dc);
    assert.strictEqual(stopped.body.reason, 'breakpoint');
    const frames = await s.topFrames(dc);
    assert.strictEqual(frames[0].name, 'middle');
    assert.strictEqual(frames[0].line, s.lineOf('unsigned char r = leaf(v);'));
  });

  it('stops at an instruction breakpoint', async () => {
    await s.start(dc);
    const main = await s.topFrames(dc);
    const set = await dc.customRequest('setInstructionBreakpoints', {
      breakpoints: [{ instructionReference: main[0].instructionPointerReference, offset: 0 }],
    });
    assert.strictEqual(set.body.breakpoints[0].verified, true);
    const stopped = await s.continueToStop(dc);
    assert.strictEqual(stopped.body.reason, 'breakpoint');
    assert.strictEqual((await s.topFrames(dc))[0].instructionPointerReference, main[0].instructionPointerReference);
  });

  it('lets a hit count pass that many times, and a condition pass while false', async () => {
    await s.start(dc, {}, async () => {
      await dc.setBreakpointsRequest({ source: { path: s.nestedSource },
                                       breakpoints: [{ line: s.lineOf('bumps++;'), hitCondition: '3' }] });
    });
    await s.continueToStop(dc);
    // bump stops on its third pass: two passes have counted.
    assert.strictEqual(s.numberOf(s.valueOf(await s.scopeVariables(dc, 'Globals'), 'bumps')), 2);

    // countdown(3) recurses down to 0: n == 1 holds three calls deep.
    await dc.setBreakpointsRequest({ source: { path: s.nestedSource },
                                     breakpoints: [{ line: s.lineOf('countdown(n - 1) + 1'), condition: 'n == 1' }] });
    await s.continueToStop(dc);
    assert.strictEqual(s.numberOf(s.valueOf(await s.scopeVariables(dc, 'Locals'), 'n')), 1);
    assert.deepStrictEqual((await s.topFrames(dc)).map((f) => f.name),
                           ['countdown', 'countdown', 'countdown', 'main']);
  });

  it('refuses a hit count that is no number of passes', async () => {
    await s.start(dc, {}, async () => {
      const set = await dc.setBreakpointsRequest({ source: { path: s.nestedSource },
                                                   breakpoints: [{ line: leafLine(), hitCondition: '>= x' }] });
      assert.strictEqual(set.body.breakpoints[0].verified, false);
      assert.match(set.body.breakpoints[0].message, /hit count/);
    });
  });

  it('reports the fifth breakpoint unverified: the ICE holds four', async () => {
    const lines = ['trail[v & 7] = v;', 'unsigned char r = leaf(v);', 'unsigned char r = middle(v);', 'bumps++;',
                   'deepest = n;'].map(s.lineOf);
    await s.start(dc, {}, async () => {
      const set = await dc.setBreakpointsRequest({ source: { path: s.nestedSource },
                                                   breakpoints: lines.map((line) => ({ line })) });
      assert.deepStrictEqual(set.body.breakpoints.map((b) => b.verified), [true, true, true, true, false]);
      assert.match(set.body.breakpoints[4].message, /four breakpoints are the limit/);
      // Replacing the list gives the slots back.
      const again = await dc.setBreakpointsRequest({ source: { path: s.nestedSource },
                                                     breakpoints: [{ line: lines[4] }] });
      assert.strictEqual(again.body.breakpoints[0].verified, true);
    });
  });
});
