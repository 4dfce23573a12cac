// Compiled by the web/types test (tsc --noEmit --strict): the API's declarations as a
// TypeScript user meets them. Never run.
import { load, matchedPairs, CabError, type Answer, type Trace, type Api } from '../index.js';

async function use(): Promise<void> {
  const cab: Api = await load();
  const d: Float64Array = cab.nearestCrossing('2 1\n1 0 0\n0 1 0\n1 1 -2\n');
  const e: Float64Array = cab.nearestCrossing([[1, 0, 0], { a: 0, b: 1, c: 0 }], Int32Array.of(1, 1, -2));
  const a: Answer[] = cab.explain([[1, 0, 0], [0, 1, 0]], [[1, 1, -2]]);
  const t: Trace[] = cab.trace(new Uint8Array([50, 32, 49]));
  const set = cab.lineSet(Int32Array.of(1, 0, 0, 0, 1, 0));
  const why: Answer = set.explain([1, 1, -2]);
  const steps: number = set.trace([1, 1, -2]).steps.filter((s) => s.differ && s.halfWidth <= s.hi).length;
  set.free();
  const s: string = cab.completeBrute('((?)');
  const b: Uint8Array = cab.completeGreedy(new Uint8Array([40, 63]));
  const text: string = cab.formatDistance(d[0] + e[0] + a[0].distance + t[0].x + why.y + steps);
  const n: number = matchedPairs(s + text).count + cab.matchedPairs(b).pairs.length;
  try {
    cab.completeDp('?'.repeat(30000));
  } catch (x) {
    if (x instanceof CabError) console.log(x.message, x.code, n);
  }
}
void use;
