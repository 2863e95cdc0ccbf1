#pragma once
// The engine's start in two halves, around the making of the window, and its stop.

class Engine
{
public:
    // File system (with the log of dialog reports, DialogLog), game clock and compressed normals.
    // False when the file system cannot be made.
    static bool Initialise_PreCreateWindow();
    // Sound driver and sound canvas, resource system and its resource trees. False when any of
    // them cannot be made.
    static bool Initialise_PostCreateWindow();
    // Stops and frees what the two starts made (whatever of it exists).
    static void Uninitialise();
};
