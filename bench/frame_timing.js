// Frame timing for both session pages (the feed and the stress page load this
// one copy, before their own script): requestAnimationFrame callbacks, the
// time beyond 16.7 ms per frame summed, gaps over 50 ms, the longest gap, long
// tasks where the engine reports them, and the seconds the page was hidden or
// without focus (sampled each second: a hidden page's frames do not count as
// smooth). A page counts its own events in the same object:
//
//   const counters = frameTiming.counters;  // reset in place after each report
//   frameTiming.track('played', 'failed');   // the page's own counters, from 0
//   frameTiming.start(everyMs);              // a "frames" report every everyMs
//
// and each report goes to the stand-in's /report: every everyMs, and with
// sendBeacon as the document goes.
const frameTiming = (() => {
  const counters = {};
  const names = ['rafs', 'over16', 'gaps', 'longest', 'longtasks', 'hidden', 'unfocused'];
  const reset = () => { for (const name of names) counters[name] = 0; };
  reset();
  let since = Date.now();

  let lastFrame = performance.now();
  const tick = now => {
    const gap = now - lastFrame;
    lastFrame = now;
    counters.rafs++;
    if (gap > 1000 / 60) counters.over16 += gap - 1000 / 60;
    if (gap > 50) counters.gaps++;
    if (gap > counters.longest) counters.longest = gap;
    requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);
  const hasLongTasks = typeof PerformanceObserver !== 'undefined' &&
    (PerformanceObserver.supportedEntryTypes || []).includes('longtask');
  if (hasLongTasks) new PerformanceObserver(list => { counters.longtasks += list.getEntries().length; })
    .observe({entryTypes: ['longtask']});
  setInterval(() => {
    if (document.visibilityState !== 'visible') counters.hidden++;
    if (!document.hasFocus()) counters.unfocused++;
  }, 1000);

  // The counters since the last report.
  const flush = final => {
    const data = JSON.stringify(Object.assign({event: 'frames', at: Date.now() / 1000, from: since / 1000,
                                               hasLongTasks, final}, counters));
    reset();
    since = Date.now();
    if (final) navigator.sendBeacon('/report', data);
    else fetch('/report', {method: 'POST', body: data});
  };
  addEventListener('pagehide', () => flush(true));
  return {
    counters, hasLongTasks,
    track(...own) {
      for (const name of own) {
        if (!names.includes(name)) names.push(name);
        counters[name] = 0;
      }
    },
    start(everyMs) { setInterval(() => flush(false), everyMs); },
  };
})();
