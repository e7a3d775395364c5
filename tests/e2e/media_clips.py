"""Media clips made at test time with Debian's ffmpeg; nothing is committed.

Every picture is the same known pattern, four solid quadrants, so that a page
can draw a decoded frame into a canvas and check its colours; every clip with
sound carries a 440 Hz tone.
"""
import os
import subprocess

# Top left, top right, bottom left, bottom right; sampled at the quadrants' centres.
QUADRANTS = [("red", (255, 0, 0)), ("green", (0, 255, 0)), ("blue", (0, 0, 255)),
             ("white", (255, 255, 255))]
QUADRANT_CENTRES = [(0.25, 0.25), (0.75, 0.25), (0.25, 0.75), (0.75, 0.75)]


def picture(width, height, seconds, rate=30):
    half_w, half_h = width // 2, height // 2
    box = "drawbox=x=%d:y=%d:w=%d:h=%d:color=%s:t=fill"
    return ",".join([
        "color=c=red:s=%dx%d:r=%d:d=%s" % (width, height, rate, seconds),
        box % (half_w, 0, half_w, half_h, "lime"),
        box % (0, half_h, half_w, half_h, "blue"),
        box % (half_w, half_h, half_w, half_h, "white")])


def tone(seconds):
    return "sine=frequency=440:sample_rate=48000:d=%s" % seconds


AAC = ["-c:a", "aac", "-b:a", "96k"]
OPUS = ["-c:a", "libopus", "-b:a", "64k"]
VORBIS = ["-c:a", "libvorbis", "-q:a", "3"]
FAST_AV1 = ["-c:v", "libaom-av1", "-cpu-used", "8", "-row-mt", "1", "-b:v", "300k"]
FRAGMENTED = ["-movflags", "frag_keyframe+empty_moov+default_base_moof"]


def h264(profile, level):
    return ["-c:v", "libx264", "-preset", "ultrafast" if profile == "baseline" else "veryfast",
            "-profile:v", profile, "-level", level, "-pix_fmt", "yuv420p"]


# name: (MIME type with codecs, picture size or None for sound alone, seconds, encoder arguments)
CLIPS = {
    "h264-baseline-aac.mp4": ('video/mp4; codecs="avc1.42E01E, mp4a.40.2"', (320, 240), 3,
                              h264("baseline", "3.0") + AAC + ["-movflags", "+faststart"]),
    "h264-main-aac.mp4": ('video/mp4; codecs="avc1.4D401F, mp4a.40.2"', (640, 360), 3,
                          h264("main", "3.1") + AAC + ["-movflags", "+faststart"]),
    "h264-high-1080p-aac.mp4": ('video/mp4; codecs="avc1.640028, mp4a.40.2"', (1920, 1080), 3,
                                h264("high", "4.0") + AAC + ["-movflags", "+faststart"]),
    "av1-aac.mp4": ('video/mp4; codecs="av01.0.01M.08, mp4a.40.2"', (320, 240), 3,
                    FAST_AV1 + AAC + ["-movflags", "+faststart"]),
    "av1-opus.webm": ('video/webm; codecs="av01.0.01M.08, opus"', (320, 240), 3, FAST_AV1 + OPUS),
    "vp8-vorbis.webm": ('video/webm; codecs="vp8, vorbis"', (320, 240), 3,
                        ["-c:v", "libvpx", "-b:v", "500k", "-deadline", "realtime"] + VORBIS),
    "vp9-opus.webm": ('video/webm; codecs="vp9, opus"', (320, 240), 3,
                      ["-c:v", "libvpx-vp9", "-b:v", "300k", "-deadline", "realtime",
                       "-cpu-used", "8"] + OPUS),
    "sound.mp3": ("audio/mpeg", None, 3, ["-c:a", "libmp3lame", "-b:a", "128k"]),
    "sound.m4a": ('audio/mp4; codecs="mp4a.40.2"', None, 3, AAC + ["-movflags", "+faststart"]),
    # For seeking: ten seconds, a key frame every second.
    "seek-h264-aac.mp4": ('video/mp4; codecs="avc1.42E01E, mp4a.40.2"', (320, 240), 10,
                          h264("baseline", "3.0") + ["-g", "30"] + AAC + ["-movflags", "+faststart"]),
    # Media Source segments: a fragment starts at each key frame, every half second.
    "mse-h264-aac.mp4": ('video/mp4; codecs="avc1.42E01E, mp4a.40.2"', (320, 240), 4,
                         h264("baseline", "3.0") + ["-g", "15"] + AAC + FRAGMENTED),
    "mse-vp9-opus.webm": ('video/webm; codecs="vp9, opus"', (320, 240), 4,
                          ["-c:v", "libvpx-vp9", "-b:v", "300k", "-deadline", "realtime",
                           "-cpu-used", "8", "-g", "15"] + OPUS),
}

# Pictures: name: encoder arguments. The animation shows the pattern for a
# second, then black for a second, and loops.
IMAGES = {
    "still.webp": ["-frames:v", "1", "-c:v", "libwebp"],
    "still.avif": ["-frames:v", "1", "-c:v", "libaom-av1", "-still-picture", "1", "-pix_fmt", "yuv420p"],
    "animated.gif": ["-vf", "drawbox=x=0:y=0:w=iw:h=ih:color=black:t=fill:enable='gte(t,1)'",
                     "-c:v", "gif", "-loop", "0"],
}

CONTENT_TYPES = {".mp4": "video/mp4", ".webm": "video/webm", ".mp3": "audio/mpeg",
                 ".m4a": "audio/mp4", ".webp": "image/webp", ".avif": "image/avif", ".gif": "image/gif"}


def make(directory, name, picture_args=None):
    """The clip's path in `directory`, made on first use."""
    path = os.path.join(directory, name)
    if os.path.exists(path):
        return path
    if name in IMAGES:
        return _make(path, ["-f", "lavfi", "-i", picture(160, 120, 2, rate=2)], IMAGES[name])
    _, size, seconds, encoder = CLIPS[name]
    inputs = []
    if size:
        inputs += ["-f", "lavfi", "-i", picture_args or picture(size[0], size[1], seconds)]
    inputs += ["-f", "lavfi", "-i", tone(seconds)]
    return _make(path, inputs, encoder + ["-t", str(seconds)])


def _make(path, inputs, encoder):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    partial = path + ".part" + os.path.splitext(path)[1]
    subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-y", *inputs, *encoder, partial],
                   check=True, timeout=300)
    os.rename(partial, path)
    return path


def serve(standin, directory, name, url_path=None):
    """Serves the clip or picture at /media/<name>, answering range requests as media servers do."""
    path = make(directory, name)
    with open(path, "rb") as f:
        body = f.read()
    url_path = url_path or "/media/" + name
    standin.serve(url_path, body, content_type=CONTENT_TYPES[os.path.splitext(name)[1]],
                  ranges=True)
    return url_path
