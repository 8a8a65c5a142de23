// A tiny in-page test runner: cases run in order, each may return a promise;
// the results are POSTed back to the driver as one JSON document.
(function () {
  const cases = [];
  const realFetch = window.fetch.bind(window);
  const suite = document.currentScript.dataset.suite || location.pathname;

  window.test = (name, fn) => cases.push({ name, fn });

  window.assertEqual = (actual, expected, what) => {
    const a = JSON.stringify(actual);
    const e = JSON.stringify(expected);
    if (a !== e) throw new Error(`${what || 'value'}: expected ${e}, got ${a}`);
  };
  window.assert = (condition, what) => {
    if (!condition) throw new Error(`assertion failed: ${what}`);
  };
  // Resolves with the rejection reason of `promise`; fails when it resolves.
  window.rejection = async (promise) => {
    try {
      const value = await promise;
      throw new Error(`expected a rejection, got ${JSON.stringify(value)}`);
    } catch (e) {
      if (e instanceof Error && e.message.startsWith('expected a rejection')) throw e;
      return e;
    }
  };
  // Resolves true when `promise` is still pending after `ms`.
  window.stillPending = (promise, ms) =>
    Promise.race([
      promise.then(() => false, () => false),
      new Promise((resolve) => setTimeout(() => resolve(true), ms)),
    ]);
  window.withTimeout = (promise, ms, what) =>
    Promise.race([
      promise,
      new Promise((_, reject) => setTimeout(() => reject(new Error(`timed out: ${what}`)), ms)),
    ]);

  window.runTests = async () => {
    const results = [];
    for (const { name, fn } of cases) {
      try {
        await withTimeout(Promise.resolve().then(fn), 10000, name);
        results.push({ name, ok: true });
      } catch (e) {
        results.push({ name, ok: false, error: String(e && e.message ? e.message : e) });
      }
    }
    await realFetch('/report', {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ suite, results }),
    });
  };
})();
