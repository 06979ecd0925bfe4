// ZEMRO2: tells the program which window is in front, for its layouts per
// program. The program loads it into KWin while it follows and unloads it
// after; it calls the program's object org.zemro2.FrontProgram. Plasma 6
// names windows "window", Plasma 5 "client".
var SERVICE = "org.zemro2.FrontProgram", PATH = "/org/zemro2/FrontProgram";
var plasma6 = typeof workspace.windowList === "function";

function ids(w) {
    if (!w) return ["", "", ""];
    return [String(w.desktopFileName || ""), String(w.resourceClass || ""), String(w.resourceName || "")];
}

function front(w) {
    var i = ids(w);
    callDBus(SERVICE, PATH, SERVICE, "Front", i[0], i[1], i[2]);
}

// Every window's ids, one a line; a window being removed is still listed
// while its signal runs.
function windows(gone) {
    var all = plasma6 ? workspace.windowList() : workspace.clientList(), lines = [];
    for (var n = 0; n < all.length; ++n)
        if (all[n] !== gone) lines.push(ids(all[n]).join("\n"));
    callDBus(SERVICE, PATH, SERVICE, "Windows", lines.join("\n"));
}

function added() { windows(null); }

if (plasma6) {
    workspace.windowActivated.connect(front);
    workspace.windowAdded.connect(added);
    workspace.windowRemoved.connect(windows);
    front(workspace.activeWindow);
} else {
    workspace.clientActivated.connect(front);
    workspace.clientAdded.connect(added);
    workspace.clientRemoved.connect(windows);
    front(workspace.activeClient);
}
windows(null);
