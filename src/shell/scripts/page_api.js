// The page-side API object, window.__CASEMENT__: one module per facility,
// each a thin layer over invoke. The permission policy decides what answers.
(function () {
  'use strict';
  if (window.__CASEMENT__) return;
  const internals = window.__CASEMENT_INTERNALS__;
  // mocks.mockIPC() may answer in place of the native side (for page tests).
  let mockHandler = null;
  const invoke = (cmd, args = {}, options) => (mockHandler
    ? Promise.resolve().then(() => mockHandler(cmd, args, options))
    : internals.invoke(cmd, args, options));

  const camel = (name) => name.replace(/_([a-z])/g, (_, c) => c.toUpperCase());

  // Builds functions named after the commands: fn(args) invokes plugin:<plugin>|<command>.
  function commandModule(plugin, commands, extra = {}) {
    const module = {};
    for (const command of commands) {
      module[camel(command)] = (args = {}) => invoke(`plugin:${plugin}|${command}`, args);
    }
    return Object.freeze(Object.assign(module, extra));
  }

  // ---- core
  class Resource {
    constructor(rid) {
      this.rid = rid;
    }
    close() {
      return invoke('plugin:resources|close', { rid: this.rid });
    }
  }
  const core = Object.freeze({
    invoke,
    transformCallback: (callback, once) => internals.transformCallback(callback, once),
    convertFileSrc: (path, protocol) => internals.convertFileSrc(path, protocol),
    isCasement: () => !!window.isCasement,
    Channel: internals.Channel,
    Resource,
  });

  // ---- dpi
  class LogicalSize {
    constructor(width, height) { this.type = 'Logical'; this.width = width; this.height = height; }
    toPhysical(scale) { return new PhysicalSize(this.width * scale, this.height * scale); }
  }
  class PhysicalSize {
    constructor(width, height) { this.type = 'Physical'; this.width = width; this.height = height; }
    toLogical(scale) { return new LogicalSize(this.width / scale, this.height / scale); }
  }
  class LogicalPosition {
    constructor(x, y) { this.type = 'Logical'; this.x = x; this.y = y; }
    toPhysical(scale) { return new PhysicalPosition(this.x * scale, this.y * scale); }
  }
  class PhysicalPosition {
    constructor(x, y) { this.type = 'Physical'; this.x = x; this.y = y; }
    toLogical(scale) { return new LogicalPosition(this.x / scale, this.y / scale); }
  }
  const dpi = Object.freeze({ LogicalSize, PhysicalSize, LogicalPosition, PhysicalPosition });

  // ---- event
  function currentTarget() {
    return { kind: 'Any' };
  }
  async function listen(event, handler, options = {}) {
    const listeners = internals.eventListeners;
    const id = internals.transformCallback(handler, false);
    const eventId = await invoke('plugin:event|listen', {
      event, target: options.target || currentTarget(), handler: id,
    });
    if (!listeners.has(event)) listeners.set(event, new Map());
    listeners.get(event).set(eventId, (e) => handler(e));
    return () => {
      internals.plugins.event.unregisterListener(event, eventId);
      return invoke('plugin:event|unlisten', { event, eventId });
    };
  }
  async function once(event, handler, options) {
    const unlisten = await listen(event, (e) => {
      unlisten();
      handler(e);
    }, options);
    return unlisten;
  }
  const event = commandModule('event', ['emit', 'emit_to', 'listen', 'unlisten'], {
    listen,
    once,
    emit: (name, payload) => invoke('plugin:event|emit', { event: name, payload }),
    emitTo: (target, name, payload) =>
      invoke('plugin:event|emit_to', { target, event: name, payload }),
  });

  // ---- plain command modules
  const app = commandModule('app', ['app_hide', 'app_show', 'bundle_type', 'default_window_icon',
    'fetch_data_store_identifiers', 'identifier', 'name', 'register_listener',
    'remove_data_store', 'remove_listener', 'set_app_theme', 'set_dock_visibility',
    'supports_multiple_windows', 'casement_version', 'version'], {
    getName: () => invoke('plugin:app|name'),
    getVersion: () => invoke('plugin:app|version'),
    getIdentifier: () => invoke('plugin:app|identifier'),
  });
  const image = commandModule('image', ['from_bytes', 'from_path', 'new', 'rgba', 'size']);
  const menu = commandModule('menu', ['append', 'create_default', 'get', 'insert', 'is_checked',
    'is_enabled', 'items', 'new', 'popup', 'prepend', 'remove', 'remove_at', 'set_accelerator',
    'set_as_app_menu', 'set_as_help_menu_for_nsapp', 'set_as_window_menu',
    'set_as_windows_menu_for_nsapp', 'set_checked', 'set_enabled', 'set_icon', 'set_text',
    'text']);
  const path = commandModule('path', ['basename', 'dirname', 'extname', 'is_absolute', 'join',
    'normalize', 'resolve', 'resolve_directory'], {
    sep: () => internals.plugins.path.sep,
    delimiter: () => internals.plugins.path.delimiter,
  });
  const tray = commandModule('tray', ['get_by_id', 'new', 'remove_by_id', 'set_icon',
    'set_icon_as_template', 'set_icon_with_as_template', 'set_menu',
    'set_show_menu_on_left_click', 'set_temp_dir_path', 'set_title', 'set_tooltip',
    'set_visible']);

  // ---- window
  // The window commands of config/permission_catalogue.h, and below its
  // granted ones as the title bar's methods: a unit test holds both to it.
  const WINDOW_COMMANDS = ['activity_name', 'available_monitors', 'center', 'close', 'create',
    'current_monitor', 'cursor_position', 'destroy', 'get_all_windows', 'hide', 'inner_position',
    'inner_size', 'internal_toggle_maximize', 'is_always_on_top', 'is_closable', 'is_decorated',
    'is_enabled', 'is_focused', 'is_fullscreen', 'is_maximizable', 'is_maximized',
    'is_minimizable', 'is_minimized', 'is_resizable', 'is_visible', 'maximize', 'minimize',
    'monitor_from_point', 'outer_position', 'outer_size', 'primary_monitor',
    'request_user_attention', 'scale_factor', 'scene_identifier', 'set_always_on_bottom',
    'set_always_on_top', 'set_background_color', 'set_badge_count', 'set_badge_label',
    'set_closable', 'set_content_protected', 'set_cursor_grab', 'set_cursor_icon',
    'set_cursor_position', 'set_cursor_visible', 'set_decorations', 'set_effects', 'set_enabled',
    'set_focus', 'set_focusable', 'set_fullscreen', 'set_icon', 'set_ignore_cursor_events',
    'set_max_size', 'set_maximizable', 'set_min_size', 'set_minimizable', 'set_overlay_icon',
    'set_position', 'set_progress_bar', 'set_resizable', 'set_shadow', 'set_simple_fullscreen',
    'set_size', 'set_size_constraints', 'set_skip_taskbar', 'set_theme', 'set_title',
    'set_title_bar_style', 'set_visible_on_all_workspaces', 'show', 'start_dragging',
    'start_resize_dragging', 'theme', 'title', 'toggle_maximize', 'unmaximize', 'unminimize'];

  class Window {
    constructor(label) {
      this.label = label;
    }
    listen(name, handler) {
      return listen(name, handler, { target: { kind: 'Window', label: this.label } });
    }
    once(name, handler) {
      return once(name, handler, { target: { kind: 'Window', label: this.label } });
    }
  }
  // Methods invoke plugin:window|<command> with this window's label; a
  // setter's one argument travels as "value".
  for (const command of WINDOW_COMMANDS) {
    Window.prototype[camel(command)] = function (value) {
      const args = { label: this.label };
      if (value !== undefined) args.value = value;
      return invoke(`plugin:window|${command}`, args);
    };
  }
  // These six are what a custom title bar needs; their answers are fixed.
  Object.assign(Window.prototype, {
    close() { return invoke('plugin:window|close', { label: this.label }).then(() => {}); },
    hide() { return invoke('plugin:window|hide', { label: this.label }).then(() => {}); },
    isMaximized() { return invoke('plugin:window|is_maximized', { label: this.label }); },
    minimize() { return invoke('plugin:window|minimize', { label: this.label }).then(() => {}); },
    startDragging() {
      return invoke('plugin:window|start_dragging', { label: this.label }).then(() => {});
    },
    toggleMaximize() {
      return invoke('plugin:window|toggle_maximize', { label: this.label }).then(() => {});
    },
  });

  const metadata = () => internals.metadata;
  const window_ = Object.freeze({
    Window,
    getCurrentWindow: () => new Window(metadata().currentWindow.label),
    getAllWindows: () => invoke('plugin:window|get_all_windows')
      .then((labels) => labels.map((label) => new Window(label))),
    ...Object.fromEntries(WINDOW_COMMANDS.map((c) => [camel(c), (args = {}) =>
      invoke(`plugin:window|${c}`, args)])),
  });

  // ---- webview and webviewWindow
  const WEBVIEW_COMMANDS = ['clear_all_browsing_data', 'create_webview', 'create_webview_window',
    'get_all_webviews', 'internal_toggle_devtools', 'print', 'reparent',
    'set_webview_auto_resize', 'set_webview_background_color', 'set_webview_focus',
    'set_webview_position', 'set_webview_size', 'set_webview_zoom', 'webview_close',
    'webview_hide', 'webview_position', 'webview_show', 'webview_size'];
  class Webview {
    constructor(windowLabel, label) {
      this.window = new Window(windowLabel);
      this.label = label;
    }
  }
  for (const command of WEBVIEW_COMMANDS) {
    Webview.prototype[camel(command)] = function (value) {
      const args = { label: this.label };
      if (value !== undefined) args.value = value;
      return invoke(`plugin:webview|${command}`, args);
    };
  }
  const currentWebview = () => {
    const meta = metadata().currentWebview;
    return new Webview(meta.windowLabel, meta.label);
  };
  const webview = commandModule('webview', WEBVIEW_COMMANDS, {
    Webview,
    getCurrentWebview: currentWebview,
  });
  class WebviewWindow extends Window {
    constructor(label) {
      super(label);
      this.webview = new Webview(label, label);
    }
  }
  const webviewWindow = Object.freeze({
    WebviewWindow,
    getCurrentWebviewWindow: () => new WebviewWindow(metadata().currentWebview.label),
    getAllWebviewWindows: () => invoke('plugin:window|get_all_windows')
      .then((labels) => labels.map((label) => new WebviewWindow(label))),
  });

  // ---- mocks: lets page tests answer invoke without the native side.
  const mocks = Object.freeze({
    mockIPC(handler) {
      mockHandler = handler;
    },
    clearMocks() {
      mockHandler = null;
    },
    mockWindows(current, ...others) {
      internals.metadata = {
        currentWindow: { label: current },
        currentWebview: { windowLabel: current, label: current },
        mockedWindows: [current, ...others],
      };
    },
  });
  // Members are read-only; the object stays open so that later scripts (the
  // window-state member) can add theirs.
  const api = {};
  for (const [name, module] of Object.entries({
    app, core, dpi, event, image, menu, mocks, path, tray, webview, webviewWindow,
    window: window_,
  })) {
    Object.defineProperty(api, name, { value: module, enumerable: true });
  }
  Object.defineProperty(window, '__CASEMENT__', { value: api, enumerable: true });
})();
