// The scripts that run inside the desktop's compositor and tell zemro2 the
// window in front: KWin's (Plasma 5 and 6 name their windows differently)
// and GNOME Shell's extensions (the script for 42-44, the ES module for 45
// and later), each on a stand-in of the compositor's objects, with the
// D-Bus calls they make recorded. Run by node:
//   node front_scripts.js KWIN_SCRIPT GNOME_EXTENSION GNOME_ESM_EXTENSION
'use strict';
const assert = require('assert').strict;
const fs = require('fs');
const path = require('path');
const {pathToFileURL} = require('url');

const [kwinPath, gnomePath, gnomeEsmPath] = process.argv.slice(2);
const SERVICE = 'org.zemro2.FrontProgram', PATH = '/org/zemro2/FrontProgram';

class Signal {
    constructor() { this.handlers = []; }
    connect(f) { this.handlers.push(f); }
    fire(...args) { this.handlers.forEach(f => f(...args)); }
}

function kwin(plasma) {
    const calls = [];
    const callDBus = (service, path, iface, method, ...args) => {
        assert.deepEqual([service, path, iface], [SERVICE, PATH, SERVICE]);
        calls.push([method, ...args]);
    };
    const dolphin = {desktopFileName: 'org.kde.dolphin', resourceClass: 'dolphin', resourceName: 'dolphin'};
    const vlc = {desktopFileName: '', resourceClass: 'vlc', resourceName: 'vlc'};
    const list = [dolphin, vlc];
    const kind = plasma === 6 ? 'window' : 'client';
    const cap = kind[0].toUpperCase() + kind.slice(1);
    const workspace = {[`${kind}List`]: () => list.slice(), [`active${cap}`]: vlc,
                       [`${kind}Activated`]: new Signal(), [`${kind}Added`]: new Signal(),
                       [`${kind}Removed`]: new Signal()};
    new Function('workspace', 'callDBus', fs.readFileSync(kwinPath, 'utf8'))(workspace, callDBus);
    const what = `Plasma ${plasma}`;
    assert.deepEqual(calls, [['Front', '', 'vlc', 'vlc'],
                             ['Windows', 'org.kde.dolphin\ndolphin\ndolphin\n\nvlc\nvlc']], `${what}: at load`);
    calls.length = 0;
    workspace[`${kind}Activated`].fire(dolphin);
    workspace[`${kind}Activated`].fire(null);
    workspace[`${kind}Removed`].fire(dolphin);
    assert.deepEqual(calls, [['Front', 'org.kde.dolphin', 'dolphin', 'dolphin'], ['Front', '', '', ''],
                             ['Windows', '\nvlc\nvlc']], `${what}: activated, none, removed`);
    console.log(`ok: KWin's script on ${what}`);
}

// The extension that `load(gi, global)` gives, on a desktop with two
// windows, the program coming onto the bus after it is enabled.
async function gnome(what, load) {
    const calls = [], watches = [];
    let connected = 0;
    const signals = () => {
        const handlers = new Map();
        let next = 1;
        return {
            connect(name, f) { handlers.set(next, [name, f]); connected++; return next++; },
            disconnect(id) { assert.ok(handlers.delete(id), 'a handler it connected'); connected--; },
            emit(name, ...args) { for (const [n, f] of [...handlers.values()]) if (n === name) f(this, ...args); },
        };
    };
    const win = (app, wmClass) => Object.assign(signals(), {
        app, get_wm_class: () => wmClass, get_wm_class_instance: () => wmClass.toLowerCase()});
    const files = win('org.gnome.Nautilus.desktop', 'org.gnome.Nautilus');
    const mpv = win('window:12', 'mpv');
    const windows = [files, mpv];
    const display = Object.assign(signals(), {focus_window: files});
    const imports = {gi: {
        Gio: {BusType: {SESSION: 2}, BusNameWatcherFlags: {NONE: 0}, DBusCallFlags: {NO_AUTO_START: 1},
              bus_watch_name: (bus, name, flags, appeared, vanished) => {
                  assert.equal(name, SERVICE); watches.push({appeared, vanished}); return 42;
              },
              bus_unwatch_name: id => { assert.equal(id, 42); watches.pop(); },
              DBus: {session: {call: (service, path, iface, method, args) => {
                  assert.deepEqual([service, path, iface], [SERVICE, PATH, SERVICE]);
                  calls.push([method, ...args.values]);
              }}}},
        GLib: {Variant: class { constructor(type, values) { this.type = type; this.values = values; } }},
        Shell: {WindowTracker: {get_default: () => ({get_window_app: w => ({get_id: () => w.app})})}},
    }};
    const global = {display, get_window_actors: () => windows.map(w => ({get_meta_window: () => w}))};
    const ext = await load(imports.gi, global);

    ext.enable();
    display.emit('notify::focus-window');
    assert.deepEqual(calls, [], 'nothing while the program is not on the bus');
    watches[0].appeared();
    assert.deepEqual(calls, [['Front', 'org.gnome.Nautilus', 'org.gnome.Nautilus', 'org.gnome.nautilus'],
                             ['Windows', 'org.gnome.Nautilus\norg.gnome.Nautilus\norg.gnome.nautilus\n\nmpv\nmpv']],
                     'the program came: what is in front, and every window');
    calls.length = 0;
    display.focus_window = mpv;
    display.emit('notify::focus-window');
    display.focus_window = null;
    display.emit('notify::focus-window');
    files.emit('unmanaged');
    assert.deepEqual(calls, [['Front', '', 'mpv', 'mpv'], ['Front', '', '', ''], ['Windows', '\nmpv\nmpv']],
                     'focus moved, no focus, a window closed');
    ext.disable();
    assert.equal(connected, 0, 'disable lets go of every handler');
    assert.equal(watches.length, 0, 'and of the bus name');
    console.log(`ok: GNOME Shell's extension, ${what}`);
}

// GNOME Shell 42-44: a script run with imports and global in scope.
function legacy(gi, global) {
    return new Function('imports', 'global', `${fs.readFileSync(gnomePath, 'utf8')}\nreturn init();`)({gi}, global);
}

// GNOME Shell 45 and later: an ES module whose imports lead to the
// stand-ins (gnome_modules.mjs); global is GNOME Shell's global object.
async function esm(gi, global) {
    class Extension {
        constructor(metadata) { this.metadata = metadata; }
    }
    globalThis.gnomeStandIns = {gi, shell: {'extensions/extension.js': {Extension}}};
    Object.assign(globalThis, global);
    const extension = pathToFileURL(gnomeEsmPath).href;
    require('module').register(pathToFileURL(path.join(__dirname, 'gnome_modules.mjs')),
                               {data: {exported: {'extensions/extension.js': ['Extension']}, extension}});
    const {default: FrontProgramExtension} = await import(extension);
    assert.ok(FrontProgramExtension.prototype instanceof Extension, "the default export is GNOME's Extension");
    return new FrontProgramExtension({uuid: 'zemro2-front-esm@zemro2.org'});
}

// GNOME Shell loads an extension only from the folder named by its uuid and
// only on the versions it lists: the two cover 42 onwards, without overlap.
function metadata() {
    const read = file => JSON.parse(fs.readFileSync(path.join(path.dirname(file), 'metadata.json'), 'utf8'));
    const versions = [];
    for (const file of [gnomePath, gnomeEsmPath]) {
        const meta = read(file);
        assert.equal(meta.uuid, path.basename(path.dirname(file)), 'the folder is named by the uuid');
        versions.push(...meta['shell-version'].map(Number));
    }
    assert.deepEqual(versions, Array.from({length: versions.length}, (_, i) => 42 + i), `versions: ${versions}`);
    assert.ok(read(gnomeEsmPath)['shell-version'].includes('45'), 'the ES module from 45 on');
    console.log("ok: GNOME Shell's extensions' metadata");
}

(async () => {
    metadata();
    kwin(5);
    kwin(6);
    await gnome('42 to 44', legacy);
    await gnome('45 and later', esm);
})().catch(e => {
    console.error(e);
    process.exit(1);
});
