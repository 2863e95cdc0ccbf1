#pragma once
// SIGINT (Ctrl-C), SIGTERM and SIGHUP (a closing terminal) end a run of the program in order, as
// Escape does: the handler only records which signal came, and the game's loop, finding it, asks
// the game to shut down as the menu's exit does. So the run ends as after any orderly end: the
// frame images asked for are written, the engine stops and says its last lines (the dialog log's
// counts of repeated reports among them) and the machine halts; then the program ends by the
// signal that came (the handler tells the halt, OSSetHaltSignal, so one that comes as the run is
// already ending counts too), so that whoever started it can tell a run stopped from outside from
// one that ran to its end (a shell sees 128 + the signal's number).
// A signal ignored when the program started (a background job's SIGINT, SIGHUP under nohup) stays
// ignored. The tests that play the game in their own process install nothing: their own handling
// of the signals stays in charge.

class StopSignals
{
public:
    // main installs the handlers before it plays the game.
    static void Install();
    // The signal that asked the run to end, or 0 while none came.
    static int Caught();

private:
    static void OnSignal(int signal);
};
