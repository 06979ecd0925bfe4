// Node's module hooks for GNOME Shell 45's kind of extension: its imports
// of GNOME's libraries (gi://Gio) and of GNOME Shell's own modules
// (resource:///org/gnome/shell/...) lead to the stand-ins that the test
// puts in globalThis.gnomeStandIns.gi and .shell. A module of GNOME Shell
// gives the names that initialize() was told it exports. The extension
// itself is an ES module whatever its folder says (extension.js, with no
// package.json about).
let exported = {}, extension = '';

export function initialize(data) {
    ({exported, extension} = data);
}

export function load(url, context, next) {
    return next(url, url === extension ? {...context, format: 'module'} : context);
}

export function resolve(specifier, context, next) {
    const source = text => ({shortCircuit: true, url: `data:text/javascript,${encodeURIComponent(text)}`});
    const gi = /^gi:\/\/(\w+)(\?.*)?$/.exec(specifier);
    if (gi)
        return source(`export default globalThis.gnomeStandIns.gi[${JSON.stringify(gi[1])}];`);
    const shell = /^resource:\/\/\/org\/gnome\/shell\/(.+)$/.exec(specifier);
    if (shell) {
        const names = exported[shell[1]];
        if (!names)
            throw new Error(`no stand-in of GNOME Shell's ${shell[1]}`);
        const module = `globalThis.gnomeStandIns.shell[${JSON.stringify(shell[1])}]`;
        return source(names.map(n => `export const ${n} = ${module}.${n};`).join('\n'));
    }
    return next(specifier, context);
}
