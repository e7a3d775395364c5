"""What people post plays and shows: each media format a page may carry,
Media Source streams, seeking, sound with no sound server to play it on,
WebP, AVIF and animated GIF pictures, and colour emoji.

The clips are made at test time (media_clips.py). A video counts as played
when it has run past half a second and a frame drawn into a canvas shows the
test pattern's four colours where they belong.
"""
import json
import os
import subprocess

import media_clips
from conftest import FOCUS_REPORT_JS, WORK, main_window, page, wait_until

CLIP_DIR = os.path.join(WORK, "media")

# Helpers every media page uses. play() resolves with what happened first:
# played past `beyond` seconds, an error the page sees, or nothing for `patience` ms.
MEDIA_JS = """
const CENTRES = %s;
function outcome(el, beyond, patience) {
  return new Promise(resolve => {
    const t0 = performance.now();
    const done = what => { clearInterval(poll); resolve(Object.assign(what, {ms: performance.now() - t0})); };
    el.addEventListener('error', () =>
      done({error: el.error ? el.error.code + ' ' + el.error.message : 'error'}), {once: true});
    const poll = setInterval(() => {
      if (el.currentTime > beyond && !el.paused) done({played: el.currentTime});
      else if (performance.now() - t0 > patience)
        done({stalled: {readyState: el.readyState, networkState: el.networkState,
                        currentTime: el.currentTime, paused: el.paused}});
    }, 20);
  });
}
function start(el, beyond, patience) {
  const result = outcome(el, beyond, patience);
  el.play().catch(e => {});  // a failed play() also fires 'error', which outcome() sees
  return result;
}
function frameColours(video) {
  const canvas = document.createElement('canvas');
  canvas.width = video.videoWidth;
  canvas.height = video.videoHeight;
  const context = canvas.getContext('2d');
  context.drawImage(video, 0, 0);
  return CENTRES.map(([fx, fy]) => Array.from(
      context.getImageData(Math.floor(fx * canvas.width), Math.floor(fy * canvas.height), 1, 1).data.slice(0, 3)));
}
""" % json.dumps(media_clips.QUADRANT_CENTRES)


def wrong_colours(colours):
    """What is wrong with a decoded frame's four samples, or None."""
    if not colours:
        return "no frame"
    for (name, want), got in zip(media_clips.QUADRANTS, colours):
        if any(abs(w - g) > 60 for w, g in zip(want, got)):
            return "%s quadrant is %r" % (name, got)
    return None


FORMATS = ["h264-baseline-aac.mp4", "h264-main-aac.mp4", "h264-high-1080p-aac.mp4", "av1-aac.mp4",
           "av1-opus.webm", "vp8-vorbis.webm", "vp9-opus.webm", "sound.mp3", "sound.m4a"]

FORMATS_PAGE = MEDIA_JS + """
(async () => {
  for (const clip of CLIPS) {
    const el = document.createElement(clip.video ? 'video' : 'audio');
    document.body.appendChild(el);
    const result = {event: 'clip', name: clip.name, canPlayType: el.canPlayType(clip.type)};
    el.src = clip.url;
    Object.assign(result, await start(el, 0.5, 30000));
    if (result.played && clip.video) {
      el.pause();
      result.colours = frameColours(el);
    }
    el.removeAttribute('src');
    el.load();
    el.remove();
    await report(result);
  }
})();
"""


def test_every_format_plays_and_shows_its_picture(dorrant, standin, x):
    clips = [{"name": name, "url": media_clips.serve(standin, CLIP_DIR, name),
              "type": media_clips.CLIPS[name][0], "video": media_clips.CLIPS[name][1] is not None}
             for name in FORMATS]
    standin.serve("/", page("const CLIPS = %s;\n%s" % (json.dumps(clips), FORMATS_PAGE)))
    app = dorrant.start()
    main_window(x, app)
    problems = []
    for clip in clips:
        result = standin.wait_for_report(
            lambda r: r.get("event") == "clip" and r["name"] == clip["name"], timeout=60)
        print(result["name"], result["canPlayType"], result.get("ms"))
        if not result["canPlayType"]:
            problems.append("%s: canPlayType('%s') is empty" % (clip["name"], clip["type"]))
        if "played" not in result:
            problems.append("%s: %r" % (clip["name"], result.get("error") or result.get("stalled")))
        elif clip["video"] and wrong_colours(result.get("colours")):
            problems.append("%s: %s" % (clip["name"], wrong_colours(result.get("colours"))))
    assert not problems, "\n".join(problems)
    app.kill()


# Media Source: the clip is fetched and appended segment by segment, fragmented
# MP4 split at its boxes (the initialisation segment, then each moof and mdat),
# WebM in four arbitrary pieces (a SourceBuffer must take partial segments).
# Then seeks forward and back, each measured until playback goes on again.
MSE_PAGE = MEDIA_JS + """
function mp4Segments(data) {
  const view = new DataView(data.buffer);
  const segments = [];
  let start = 0, at = 0;
  while (at + 8 <= data.length) {
    const type = String.fromCharCode(...data.slice(at + 4, at + 8));
    const size = view.getUint32(at);
    at += size;
    if (type === 'moov' || type === 'mdat') { segments.push(data.slice(start, at)); start = at; }
  }
  return segments;
}
function pieces(data, count) {
  const step = Math.ceil(data.length / count);
  return Array.from({length: count}, (_, i) => data.slice(i * step, (i + 1) * step));
}
async function seekAndGoOn(el, target) {
  const t0 = performance.now();
  el.currentTime = target;
  const result = await outcome(el, target + 0.25, 20000);
  return Object.assign(result, {target, ms: performance.now() - t0});
}
async function mediaSource(clip) {
  const el = document.createElement('video');
  document.body.appendChild(el);
  const result = {event: 'mse', name: clip.name, isTypeSupported: MediaSource.isTypeSupported(clip.type)};
  try {
    const source = new MediaSource();
    el.src = URL.createObjectURL(source);
    await new Promise(resolve => source.addEventListener('sourceopen', resolve, {once: true}));
    const buffer = source.addSourceBuffer(clip.type);
    const data = new Uint8Array(await (await fetch(clip.url)).arrayBuffer());
    const segments = clip.name.endsWith('.mp4') ? mp4Segments(data) : pieces(data, 4);
    result.segments = segments.length;
    for (const segment of segments) {
      buffer.appendBuffer(segment);
      await new Promise((resolve, reject) => {
        buffer.addEventListener('updateend', resolve, {once: true});
        buffer.addEventListener('error', () => reject(new Error('append failed')), {once: true});
      });
    }
    source.endOfStream();
    result.buffered = [buffer.buffered.start(0), buffer.buffered.end(buffer.buffered.length - 1)];
    Object.assign(result, await start(el, 1.0, 30000));
    if (result.played) {
      result.colours = frameColours(el);
      result.seeks = [await seekAndGoOn(el, 3.0), await seekAndGoOn(el, 0.5)];
    }
  } catch (e) {
    result.error = String(e);
  }
  el.remove();
  return result;
}
async function progressive(clip) {
  const el = document.createElement('video');
  document.body.appendChild(el);
  el.src = clip.url;
  const result = Object.assign({event: 'progressive', name: clip.name}, await start(el, 1.0, 30000));
  if (result.played) result.seeks = [await seekAndGoOn(el, 7.0), await seekAndGoOn(el, 2.0)];
  el.remove();
  return result;
}
(async () => {
  for (const clip of CLIPS) await report(await (clip.mse ? mediaSource(clip) : progressive(clip)));
  report({event: 'done'});
})();
document.addEventListener('keydown', e => report({event: 'key', key: e.key}));
report({event: 'load'});
""" + FOCUS_REPORT_JS


# The engine's own Media Source fault: now and then a seek within what is
# buffered fails in the web process with this error, and the element stays
# failed. Seen only in the sanitized run (about one run in five), never in the
# regular one, which keeps this check strict; the page does nothing wrong.
ENGINE_SEEK_FAULT = "Failed to push buffer"


def seek_problems(name, result):
    problems = []
    for seek in result.get("seeks") or []:
        print("%s: seek to %.1f s went on after %.0f ms" % (name, seek["target"], seek["ms"]))
        if (os.environ.get("E2E_SANITIZED") and ENGINE_SEEK_FAULT in str(seek.get("error"))):
            print("%s: the engine failed the seek to %.1f s: %s" % (name, seek["target"], seek["error"]))
            break
        if "played" not in seek:
            problems.append("%s: after the seek to %s s: %r" % (name, seek["target"],
                                                                  seek.get("error") or seek.get("stalled")))
    return problems


def web_process_stacks():
    """Every web process's threads, as gdb sees them."""
    pids = subprocess.run(["pgrep", "-x", "WebKitWebProces"], capture_output=True,
                          text=True).stdout.split()
    stacks = []
    for pid in pids:
        out = subprocess.run(["gdb", "-p", pid, "-batch", "-nx", "-ex", "thread apply all bt 25"],
                             capture_output=True, text=True, timeout=120)
        stacks.append("web process %s:\n%s" % (pid, out.stdout[-20000:]))
    return "\n".join(stacks) or "no web process"


def test_media_source_segments_play_and_streams_seek(dorrant, standin, x):
    clips = [{"name": name, "url": media_clips.serve(standin, CLIP_DIR, name),
              "type": media_clips.CLIPS[name][0], "mse": name.startswith("mse-")}
             for name in ("mse-h264-aac.mp4", "mse-vp9-opus.webm", "seek-h264-aac.mp4")]
    standin.serve("/", page("const CLIPS = %s;\n%s" % (json.dumps(clips), MSE_PAGE)))
    app = dorrant.start()
    window = main_window(x, app)
    problems = []
    for clip in clips[:2]:
        result = standin.wait_for_report(lambda r: r.get("name") == clip["name"], timeout=90)
        if not result["isTypeSupported"]:
            problems.append("%s: isTypeSupported('%s') is false" % (clip["name"], clip["type"]))
        if "played" not in result:
            problems.append("%s: %r" % (clip["name"], result.get("error") or result.get("stalled")))
            continue
        assert result["segments"] >= (8 if clip["name"].endswith(".mp4") else 4), result
        if wrong_colours(result["colours"]):
            problems.append("%s: %s" % (clip["name"], wrong_colours(result["colours"])))
        problems += seek_problems(clip["name"], result)
    try:
        result = standin.wait_for_report(lambda r: r.get("event") == "progressive", timeout=90)
    except AssertionError as error:
        # The page's own patience is at most 70 s: a report that never comes
        # means that the web process stopped running the page. Where it stands
        # is what a fix needs.
        raise AssertionError("%s\n%s" % (error, web_process_stacks())) from None
    if "played" not in result:
        problems.append("%s: %r" % (clips[2]["name"], result.get("error") or result.get("stalled")))
    problems += seek_problems(clips[2]["name"], result)
    standin.wait_for_report(lambda r: r.get("event") == "done", timeout=30)
    assert not problems, "\n".join(problems)
    # The window still answers: a key typed now reaches the page.
    x.run("xdotool", "windowactivate", "--sync", str(window), check=False)
    standin.wait_for_report(lambda r: r.get("event") == "focus")
    x.run("xdotool", "key", "k")
    standin.wait_for_report(lambda r: r.get("event") == "key" and r["key"] == "k", timeout=20)
    app.kill()


NO_SOUND_SERVER_PAGE = MEDIA_JS + """
(async () => {
  for (const clip of CLIPS) {
    const el = document.createElement(clip.video ? 'video' : 'audio');
    document.body.appendChild(el);
    el.src = clip.url;
    const result = await start(el, 0.5, 30000);
    el.remove();
    await report(Object.assign({event: 'clip', name: clip.name}, result));
  }
  report({event: 'done'});
})();
document.addEventListener('keydown', e => report({event: 'key', key: e.key}));
""" + FOCUS_REPORT_JS


def test_sound_without_a_sound_server_neither_hangs_nor_stops_the_page(dorrant, standin, x, tmp_path):
    """A sound server that has gone: its socket is still named, nothing listens.
    (The other tests here run with no sound server at all.)"""
    clips = [{"name": name, "url": media_clips.serve(standin, CLIP_DIR, name),
              "video": media_clips.CLIPS[name][1] is not None}
             for name in ("h264-baseline-aac.mp4", "sound.mp3")]
    standin.serve("/", page("const CLIPS = %s;\n%s" % (json.dumps(clips), NO_SOUND_SERVER_PAGE)))
    app = dorrant.start(PULSE_SERVER="unix:" + str(tmp_path / "pulse-native"))
    window = main_window(x, app)
    for clip in clips:
        result = standin.wait_for_report(lambda r: r.get("name") == clip["name"], timeout=60)
        print(clip["name"], result)
        assert "played" in result or "error" in result, result
    standin.wait_for_report(lambda r: r.get("event") == "done", timeout=30)
    x.run("xdotool", "windowactivate", "--sync", str(window), check=False)
    standin.wait_for_report(lambda r: r.get("event") == "focus")
    x.run("xdotool", "key", "k")
    standin.wait_for_report(lambda r: r.get("event") == "key" and r["key"] == "k", timeout=20)
    assert app.poll() is None
    app.kill()


EMOJI_PAGE = page("""
  const canvas = document.createElement('canvas');
  canvas.width = canvas.height = 120;
  const context = canvas.getContext('2d');
  context.fillStyle = '#fff';
  context.fillRect(0, 0, 120, 120);
  context.font = '80px sans-serif';
  context.textBaseline = 'top';
  context.fillStyle = '#000';
  context.fillText('\\u{1F44D}', 10, 10);
  const data = context.getImageData(0, 0, 120, 120).data;
  let coloured = 0, inked = 0;
  for (let i = 0; i < data.length; i += 4) {
    const [r, g, b] = [data[i], data[i + 1], data[i + 2]];
    if (Math.max(r, g, b) - Math.min(r, g, b) > 80) coloured++;
    if (r < 250 || g < 250 || b < 250) inked++;
  }
  report({event: 'emoji', coloured, inked});
""")


def test_emoji_without_a_text_glyph_is_drawn_in_colour(dorrant, standin, x):
    standin.serve("/", EMOJI_PAGE)
    app = dorrant.start()
    main_window(x, app)
    result = standin.wait_for_report(lambda r: r.get("event") == "emoji")
    # Grey or black ink would have no pixel whose channels differ this much.
    assert result["inked"] > 200 and result["coloured"] > 200, result
    app.kill()


IMAGES_PAGE = MEDIA_JS + """
function colours(image) {
  const canvas = document.createElement('canvas');
  canvas.width = image.naturalWidth;
  canvas.height = image.naturalHeight;
  const context = canvas.getContext('2d');
  context.drawImage(image, 0, 0);
  return CENTRES.map(([fx, fy]) => Array.from(
      context.getImageData(Math.floor(fx * canvas.width), Math.floor(fy * canvas.height), 1, 1).data.slice(0, 3)));
}
(async () => {
  for (const name of IMAGES) {
    const image = new Image();
    image.src = '/media/' + name;
    const result = {event: 'image', name};
    try {
      await image.decode();
      result.colours = colours(image);
      if (name.endsWith('.gif')) {
        // On the page, where it animates (a canvas is given its first frame only).
        image.style = 'position:absolute;left:0;top:0';
        document.body.appendChild(image);
      }
    } catch (e) {
      result.error = String(e);
    }
    await report(result);
  }
})();
"""


def test_pictures_show_webp_avif_and_animated_gif(dorrant, standin, x):
    """Each picture's colours; the animation is watched on the screen going
    from its pattern to its black frame and back."""
    for name in media_clips.IMAGES:
        media_clips.serve(standin, CLIP_DIR, name)
    standin.serve("/", page("const IMAGES = %s;\n%s" % (json.dumps(list(media_clips.IMAGES)), IMAGES_PAGE)))
    app = dorrant.start()
    window = main_window(x, app)
    problems = []
    for name in media_clips.IMAGES:
        result = standin.wait_for_report(lambda r: r.get("name") == name, timeout=30)
        if "error" in result or wrong_colours(result["colours"]):
            problems.append("%s: %s" % (name, result.get("error") or wrong_colours(result["colours"])))
    assert not problems, "\n".join(problems)
    left, top, _, _ = x.geometry(window)
    seen = []

    def went_black_and_came_back():
        # The centre of the white quadrant, which the black frame covers.
        pixel = x.pixel(left + 120, top + 90)
        seen.append("white" if min(pixel) > 200 else "black" if max(pixel) < 50 else "other")
        return "black" in seen and "white" in seen[seen.index("black"):]
    wait_until(went_black_and_came_back, timeout=20, interval=0.1,
               message="the animation's black frame and its pattern again")
    app.kill()
