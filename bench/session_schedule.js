// The session's schedule, the same on every page: an in-app navigation to
// /section/N every config.historyEveryMs, and once, after
// config.newDocumentAtMs, a new document (/?second). The clock starts with the
// first document; the second reads its start from the stand-in (config.start),
// since an in-app navigation drops the query. `showSection(path)` is the
// page's own rendering of a section; `report` its way to the harness.
globalThis.sessionSchedule = {
  start(config, showSection, report) {
    const second = location.search.includes('second');
    const start = second ? config.start : Date.now();
    const elapsed = () => Date.now() - start;
    let sections = Math.floor(elapsed() / config.historyEveryMs);
    setInterval(() => {
      const due = Math.floor(elapsed() / config.historyEveryMs);
      if (due > sections) {
        sections = due;
        history.pushState({}, '', '/section/' + due);
        showSection('/section/' + due);
        report({event: 'section', n: due});
      }
      if (!second && elapsed() > config.newDocumentAtMs)
        location.assign('/?second');
    }, 1000);
  },
};
