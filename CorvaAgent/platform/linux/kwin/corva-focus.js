// Loaded into KWin by the Corvane agent (not by hand): tells the agent which window is active
// and its caption whenever either changes. The agent writes its own bus name in place of
// AGENT_BUS_NAME when it loads a copy, and accepts the calls only from KWin's own bus name.
// KWin 6 names the active window activeWindow/windowActivated; KWin 5 activeClient/clientActivated.
(function () {
    var agent = "AGENT_BUS_NAME";
    var path = "/tech/veldmark/corvane/agent/KWin";
    var iface = "tech.veldmark.corvane.agent.KWin";
    var watched = null;

    // Caption changes of the active window go out at most once in 3 s, the agent's interval
    // between observations, the newest when they are over: a window that retitles itself all
    // the time (a counter, a clock) would otherwise wake the agent for captions it never
    // records. A change of window goes out at once, and so does a caption after 3 s without one.
    var captionPending = false;
    var quiet = new QTimer();
    quiet.singleShot = true;
    quiet.interval = 3000;

    function text(v) {
        return v === undefined || v === null ? "" : String(v);
    }

    // Every argument is a string: a JavaScript number would travel as a double on one KWin
    // and an integer on another.
    function report(w) {
        if (w) {
            callDBus(agent, path, iface, "WindowChanged", text(w.resourceClass),
                     text(w.desktopFileName), text(w.caption), text(w.pid));
        } else {
            callDBus(agent, path, iface, "WindowChanged", "", "", "", "0");
        }
    }

    function reportAndWait() {
        captionPending = false;
        report(watched);
        quiet.start();
    }

    quiet.timeout.connect(function () {
        if (captionPending)
            reportAndWait();
    });

    function onCaption() {
        if (quiet.active)
            captionPending = true;
        else
            reportAndWait();
    }

    function activated(w) {
        // The window that was active may be gone already; its signal goes with it.
        try {
            if (watched) watched.captionChanged.disconnect(onCaption);
        } catch (e) {
        }
        watched = w || null;
        if (watched) watched.captionChanged.connect(onCaption);
        reportAndWait();
    }

    if (workspace.windowActivated) {
        workspace.windowActivated.connect(activated);
        activated(workspace.activeWindow);
    } else {
        workspace.clientActivated.connect(activated);
        activated(workspace.activeClient);
    }
})();
