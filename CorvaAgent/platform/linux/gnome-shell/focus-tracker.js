// The body shared by both forms of the Corvane extension (GNOME 43-44 and GNOME 45 and later);
// the build puts it between each form's imports and its entry point. It exports, on the shell's
// own session-bus connection (the one that owns org.gnome.Shell), an object that answers which
// window has the focus and signals every change, so that the agent can ask the shell and nobody
// else.
const CORVA_FOCUS_PATH = '/tech/veldmark/corvane/agent/Focus';
const CORVA_FOCUS_XML = `<node>
  <interface name="tech.veldmark.corvane.agent.Focus">
    <method name="Current">
      <arg type="s" name="app_id" direction="out"/>
      <arg type="s" name="wm_class" direction="out"/>
      <arg type="s" name="title" direction="out"/>
      <arg type="i" name="pid" direction="out"/>
    </method>
    <signal name="Changed">
      <arg type="s" name="app_id"/>
      <arg type="s" name="wm_class"/>
      <arg type="s" name="title"/>
      <arg type="i" name="pid"/>
    </signal>
  </interface>
</node>`;

class CorvaFocusTracker {
    enable() {
        this._tracker = Shell.WindowTracker.get_default();
        this._window = null;
        this._windowSignals = [];
        this._last = null;
        this._quiet = 0;
        this._titlePending = false;
        this._dbus = Gio.DBusExportedObject.wrapJSObject(CORVA_FOCUS_XML, this);
        this._dbus.export(Gio.DBus.session, CORVA_FOCUS_PATH);
        this._focusSignal = global.display.connect('notify::focus-window', () => this._follow());
        // A new window may be matched to its application only after it got the focus.
        this._appSignal = this._tracker.connect('notify::focus-app', () => this._emit());
        this._follow();
    }

    // Also kept while the screen is locked (the agent then records the lock, not a window):
    // a disabled extension would look like lost access.
    disable() {
        global.display.disconnect(this._focusSignal);
        this._tracker.disconnect(this._appSignal);
        this._unwatch();
        if (this._quiet)
            GLib.source_remove(this._quiet);
        this._quiet = 0;
        this._dbus.flush();
        this._dbus.unexport();
        this._dbus = null;
        this._tracker = null;
    }

    // The D-Bus method: application id (desktop-file id; empty when the shell knows no
    // application for the window), WM_CLASS, title, pid (0 when unknown).
    Current() {
        return this._state();
    }

    _state() {
        const w = global.display.focus_window;
        if (!w)
            return ['', '', '', 0];
        const app = this._tracker.get_window_app(w);
        let id = app ? app.get_id() || '' : '';
        // The shell's stand-in for a window it cannot match to an installed application.
        if (id.startsWith('window:'))
            id = '';
        const pid = w.get_pid();
        return [id, w.get_wm_class() || '', w.get_title() || '', pid > 0 ? pid : 0];
    }

    _follow() {
        this._unwatch();
        const w = global.display.focus_window;
        if (w) {
            this._window = w;
            this._windowSignals = [
                w.connect('notify::title', () => this._titleChanged()),
                w.connect('notify::wm-class', () => this._titleChanged()),
            ];
        }
        this._emitAndWait();
    }

    // A title change of the focused window goes out at most once in 3 s, the agent's interval
    // between observations, the newest when they are over: a window that retitles itself all
    // the time (a counter, a clock) would otherwise wake the agent for titles it never records.
    // A change of window goes out at once, and so does a title after 3 s without one.
    _titleChanged() {
        if (this._quiet)
            this._titlePending = true;
        else
            this._emitAndWait();
    }

    _emitAndWait() {
        this._titlePending = false;
        if (this._quiet)
            GLib.source_remove(this._quiet);
        this._quiet = GLib.timeout_add(GLib.PRIORITY_DEFAULT, 3000, () => {
            this._quiet = 0;
            if (this._titlePending)
                this._emitAndWait();
            return GLib.SOURCE_REMOVE;
        });
        this._emit();
    }

    _unwatch() {
        if (this._window) {
            for (const id of this._windowSignals)
                this._window.disconnect(id);
        }
        this._window = null;
        this._windowSignals = [];
    }

    _emit() {
        if (!this._dbus)
            return;
        const state = this._state();
        const key = JSON.stringify(state);
        if (key === this._last)
            return;
        this._last = key;
        this._dbus.emit_signal('Changed', new GLib.Variant('(sssi)', state));
    }
}
