#pragma once
// The build identity: who made this build and its full version, as the start-up lines show them.

// The names of the coders a build can be made by, ending with null.
extern const char* const G_aszCoders[];
// Who made this build (an entry of G_aszCoders) and its full version, "0.00.0000 ".
extern const char* G_szCoder;
extern const char* G_szFullVersion;
