// ZEMRO2: the part of GNOME Shell's extensions that tells the program
// which window has the focus, for its layouts per program, by calling its
// object org.zemro2.FrontProgram on the session bus: Front(desktop file id,
// WM class, WM instance) when the focus moves, Windows(every window's ids,
// one a line) when windows come and go. Only while the program is on the
// bus; nothing otherwise.
//
// GNOME Shell 42-44 loads an extension as a script (imports.gi, init()),
// 45 and later as an ES module (import, export default); a file of one kind
// cannot load one of the other. So this piece, which uses Gio, GLib, Shell
// and global as each kind provides them, is put into each extension's
// extension.js by the build (gnome-shell.cmake), between the few lines
// that differ.
const SERVICE = 'org.zemro2.FrontProgram';
const PATH = '/org/zemro2/FrontProgram';

function idsOf(win) {
    if (!win)
        return ['', '', ''];
    const app = Shell.WindowTracker.get_default().get_window_app(win);
    let id = app ? app.get_id() || '' : '';
    // A window of no known application gets a made-up id.
    if (id.startsWith('window:'))
        id = '';
    return [id.replace(/\.desktop$/, ''), win.get_wm_class() || '', win.get_wm_class_instance() || ''];
}

class FrontProgram {
    enable() {
        this._present = false;
        this._windows = new Map();
        this._watch = Gio.bus_watch_name(Gio.BusType.SESSION, SERVICE, Gio.BusNameWatcherFlags.NONE,
            () => {
                this._present = true;
                this._sendFront();
                this._sendWindows(null);
            },
            () => {
                this._present = false;
            });
        this._focus = global.display.connect('notify::focus-window', () => this._sendFront());
        this._created = global.display.connect('window-created', (display, win) => {
            this._follow(win);
            this._sendWindows(null);
        });
        for (const win of this._all())
            this._follow(win);
    }

    disable() {
        Gio.bus_unwatch_name(this._watch);
        global.display.disconnect(this._focus);
        global.display.disconnect(this._created);
        for (const [win, id] of this._windows)
            win.disconnect(id);
        this._windows = null;
    }

    _all() {
        return global.get_window_actors().map(actor => actor.get_meta_window());
    }

    _follow(win) {
        if (this._windows.has(win))
            return;
        this._windows.set(win, win.connect('unmanaged', () => {
            win.disconnect(this._windows.get(win));
            this._windows.delete(win);
            this._sendWindows(win);
        }));
    }

    _sendFront() {
        this._call('Front', new GLib.Variant('(sss)', idsOf(global.display.focus_window)));
    }

    _sendWindows(gone) {
        const lines = this._all().filter(win => win !== gone).map(win => idsOf(win).join('\n'));
        this._call('Windows', new GLib.Variant('(s)', [lines.join('\n')]));
    }

    _call(method, args) {
        if (!this._present)
            return;
        Gio.DBus.session.call(SERVICE, PATH, SERVICE, method, args, null, Gio.DBusCallFlags.NO_AUTO_START, -1,
            null, null);
    }
}
