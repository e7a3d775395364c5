// Frame timing for both session pages (the feed and the stress page load this
// one copy, before their own script): requestAnimationFrame callbacks, the
// time beyond 16.7 ms per frame summed, gaps over 50 ms, the longest gap, long
// tasks where the engine reports them, and the seconds the page was hidden or
// without focus (sampled each second: a hidden page's frames do not count as
// smooth). The time beyond 16.7 ms is also split by what the user was doing:
// typing (a key within the last 300 ms), else scrolling (a wheel step or a
// scroll within the last 300 ms), else neither. A page counts its own events
// in the same object:
//
//   const counters = frameTiming.counters;  // reset in place after each report
//   frameTiming.track('played', 'failed');   // the page's own counters, from 0
//   frameTiming.start(everyMs);              // a "frames" report every everyMs
//
// and each report goes to the stand-in's /report: every everyMs, and with
// sendBeacon as the document goes.
const frameTiming = (() => {
  const counters = {};
  const names = ['rafs', 'over16', 'over16Typing', 'over16Scrolling', 'gaps', 'longest', 'longtasks',
                 'hidden', 'unfocused'];
  const reset = () => { for (const name of names) counters[name] = 0; };
  reset();
  let since = Date.now();

  let lastFrame = performance.now();
  let lastKey = -Infinity, lastScroll = -Infinity;
  const recent = at => at > lastFrame - 300;
  addEventListener('keydown', () => { lastKey = performance.now(); }, {capture: true, passive: true});
  for (const type of ['wheel', 'scroll'])
    addEventListener(type, () => { lastScroll = performance.now(); }, {capture: true, passive: true});
  const tick = now => {
    const gap = now - lastFrame;
    counters.rafs++;
    if (gap > 1000 / 60) {
      const over = gap - 1000 / 60;
      counters.over16 += over;
      if (recent(lastKey)) counters.over16Typing += over;
      else if (recent(lastScroll)) counters.over16Scrolling += over;
    }
    lastFrame = now;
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
