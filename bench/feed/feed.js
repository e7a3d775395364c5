// A feed built the way real feeds are: components (Preact) over a virtualised
// list (TanStack Virtual) of a few dozen posts that grows only as the user
// scrolls near its end; pictures loaded lazily at the size shown; at most
// three players, none preloading, and one muted clip playing while it is in
// view; relative times updated only on the posts on screen.
//
// For the benchmark it reports to the stand-in: posts seen (a post counts
// once its bottom edge has been on screen), clips started, clip errors with
// the player's state, and frame timing from requestAnimationFrame.
import { h, render, Component } from 'preact';
import { useEffect, useLayoutEffect, useRef, useState, useReducer } from 'preact/hooks';
import { Virtualizer, observeWindowOffset, observeWindowRect, windowScroll } from '@tanstack/virtual-core';

const post = body => fetch('/report', {method: 'POST', body: JSON.stringify(body)});
const report = data => post(Object.assign({at: Date.now() / 1000}, data));
// A fault in the page fails the run rather than leaving it idle.
addEventListener('error', e => report({event: 'page-error', message: e.message, where: e.filename + ':' + e.lineno}));
addEventListener('unhandledrejection', e => report({event: 'page-error', message: String(e.reason && e.reason.stack || e.reason)}));
const TOP = 80, GAP = 10, MAX_PLAYERS = 3, PAGE = 20, FIRST = 40, IMAGES = 24;

// Posts are the same in every client: everything follows from the post's number.
const words = ('launch campaign reach audience schedule story reel caption engagement brand ' +
  'weekend coffee product update team thanks video photo new today').split(' ');
function makePost(n, section) {
  const kind = n % 6 === 3 ? 'clip' : n % 2 === 0 ? 'image' : 'text';
  const text = Array.from({length: 12 + n % 20}, (_, i) => words[(n * 7 + i * 13) % words.length]).join(' ');
  return {key: section + ':' + n, n, kind, text, born: Date.now() - (n % 50) * 61000,
          account: 'Account ' + (n % 97)};
}
const height = p => (p.kind === 'text' ? 110 : 390);

// Frame timing and the report of the counters: bench/frame_timing.js; the session's schedule:
// bench/session_schedule.js; both loaded before this module.
const counters = frameTiming.counters;
frameTiming.track('played', 'failed', 'seen');

// One clip plays at a time: the most visible one that is at least 60 % in view.
const players = new Map();  // video element -> visible ratio
function choosePlayer() {
  let best = null, ratio = 0.6;
  for (const [video, r] of players) if (r >= ratio) { best = video; ratio = r; }
  for (const video of players.keys()) {
    if (video === best) {
      if (video.paused) video.play().then(() => counters.played++, () => {});
    } else if (!video.paused) video.pause();
  }
}
const viewer = new IntersectionObserver(entries => {
  for (const entry of entries) if (players.has(entry.target)) players.set(entry.target, entry.intersectionRatio);
  choosePlayer();
}, {threshold: [0, 0.3, 0.6, 0.8, 1]});

function Clip({p}) {
  const ref = useRef(null);
  useLayoutEffect(() => {
    const video = ref.current;
    let unloading = false;
    const failed = () => {
      counters.failed++;
      report({event: 'clip-error', post: p.n, code: video.error && video.error.code,
              message: video.error && video.error.message, unloading, connected: video.isConnected,
              networkState: video.networkState, readyState: video.readyState,
              src: video.getAttribute('src'), currentSrc: video.currentSrc});
    };
    video.addEventListener('error', failed);
    players.set(video, 0);
    viewer.observe(video);
    return () => {
      // Off the list: the player lets go of its pipeline, as feeds do.
      viewer.unobserve(video);
      players.delete(video);
      unloading = true;
      video.pause();
      video.removeAttribute('src');
      video.load();
      choosePlayer();
    };
  }, []);
  const src = p.n % 12 === 3 ? '/media/feed-clip-vp9.webm' : '/media/feed-clip-h264.mp4';
  return h('video', {ref, src, muted: true, loop: true, playsInline: true, preload: 'none',
                     poster: '/img/' + (p.n % IMAGES) + '.jpg', width: 480, height: 270});
}

// A post re-renders when its relative time changes, and only while on screen:
// off screen (stamp undefined) it keeps the time it showed last.
class Post extends Component {
  shouldComponentUpdate(next) {
    return (next.stamp !== undefined && next.stamp !== this.shown) || next.start !== this.props.start ||
           next.player !== this.props.player;
  }
  render({p, start, stamp, player}) {
    if (stamp !== undefined) this.shown = stamp;
    let media = null;
    if (p.kind === 'image')
      media = h('img', {src: '/img/' + (p.n % IMAGES) + '.jpg' + (p.n % 6 === 2 ? '?p=' + p.n : ''),
                        loading: 'lazy', width: 480, height: 270, alt: ''});
    else if (p.kind === 'clip')
      media = player ? h(Clip, {p}) : h('img', {src: '/img/' + (p.n % IMAGES) + '.jpg', loading: 'lazy',
                                                   width: 480, height: 270, alt: ''});
    return h('article', {class: 'post', style: {transform: `translateY(${start}px)`, height: height(p) - GAP + 'px'}},
      h('header', null, p.account, h('time', null, this.shown)),
      h('p', null, p.text), media,
      h('footer', null, ['Like', 'Comment', 'Share'].map(l => h('span', {key: l}, l + ' ' + ((p.n * 7) % 50)))));
  }
}

const ago = (born, now) => {
  const s = Math.max(0, Math.round((now - born) / 1000));
  return s < 60 ? s + ' s' : s < 3600 ? Math.floor(s / 60) + ' min' : Math.floor(s / 3600) + ' h';
};

function Feed({section}) {
  const [posts, setPosts] = useState(() => Array.from({length: FIRST}, (_, i) => makePost(i + 1, section)));
  const [, redraw] = useReducer(n => n + 1, 0);
  const [now, setNow] = useState(Date.now());
  const seen = useRef(0);
  const virtualizer = useRef(null);
  if (!virtualizer.current)
    virtualizer.current = new Virtualizer({
      count: posts.length, getScrollElement: () => window, estimateSize: i => height(posts[i]),
      overscan: 2, scrollMargin: TOP, observeElementRect: observeWindowRect,
      observeElementOffset: observeWindowOffset, scrollToFn: windowScroll,
      initialOffset: () => window.scrollY, onChange: () => redraw()});
  const v = virtualizer.current;
  v.setOptions(Object.assign({}, v.options, {count: posts.length, estimateSize: i => height(posts[i])}));
  useLayoutEffect(() => v._didMount(), []);
  useLayoutEffect(() => v._willUpdate());
  useEffect(() => { const t = setInterval(() => setNow(Date.now()), 1000); return () => clearInterval(t); }, []);

  const items = v.getVirtualItems();
  const top = (v.scrollOffset || 0), bottom = top + innerHeight;
  // Seen: posts whose bottom edge has been on screen.
  let lastSeen = 0;
  for (const item of items) if (item.end <= bottom) lastSeen = Math.max(lastSeen, item.index + 1);
  useEffect(() => {
    if (lastSeen > seen.current) {
      counters.seen += lastSeen - seen.current;
      report({event: 'seen', add: lastSeen - seen.current});
      seen.current = lastSeen;
    }
    // Near the end: the next page of the feed.
    if (items.length && items[items.length - 1].index >= posts.length - 6)
      setPosts(list => list.concat(Array.from({length: PAGE}, (_, i) => makePost(list.length + i + 1, section))));
  });
  let clips = 0;
  return h('div', {id: 'list', style: {height: v.getTotalSize() + 'px'}}, items.map(item => {
    const p = posts[item.index];
    const onScreen = item.end > top && item.start < bottom;
    const player = p.kind === 'clip' && clips < MAX_PLAYERS && ++clips > 0;
    return h(Post, {key: p.key, p, start: item.start - TOP, player,
                    stamp: onScreen ? ago(p.born, now) : undefined});
  }));
}

function Composer() {
  const [toast, setToast] = useState('');
  const onKey = event => {
    const area = event.currentTarget;
    if (event.key === 'Enter' && !event.shiftKey && area.value.trim()) {
      event.preventDefault();
      post({event: 'composed', length: area.value.length});
      area.value = '';
      setToast('Your post is live');
      setTimeout(() => setToast(''), 3000);
    }
  };
  return h('div', null,
    h('div', {id: 'composer'}, h('textarea', {id: 'compose', autofocus: true, placeholder: "What's new?", onKeyDown: onKey}),
      h('button', null, 'Post')),
    toast ? h('div', {id: 'toast'}, toast) : null);
}

function Live() {
  const [text, setText] = useState('connecting');
  useEffect(() => {
    let socket, closed = false;
    const open = () => {
      socket = new WebSocket('wss://' + location.hostname + ':' + config.socketPort + '/live');
      socket.onmessage = event => setText(JSON.parse(event.data).n + ' new');
      socket.onclose = () => { if (!closed) setTimeout(open, 1000); };
    };
    open();
    return () => { closed = true; socket.close(); };
  }, []);
  return h('div', {id: 'live'}, text);
}

function App({section}) {
  return h('div', null, h(Composer), h(Feed, {key: section, section}), h(Live));
}

const viewport = () => ({width: innerWidth, height: innerHeight, ratio: devicePixelRatio});
addEventListener('resize', () => report(Object.assign({event: 'viewport'}, viewport())));

let config = null;
fetch('/config').then(r => r.json()).then(c => {
  config = c;
  const root = document.getElementById('app');
  render(h(App, {section: location.pathname}), root);
  frameTiming.start(config.flushEveryMs);
  sessionSchedule.start(config, path => {
    scrollTo(0, 0);
    render(h(App, {section: path}), root);
  }, report);
  report(Object.assign({event: 'ready', search: location.search, chrome: outerHeight - innerHeight,
                        hasLongTasks: frameTiming.hasLongTasks, userAgent: navigator.userAgent}, viewport()));
});
