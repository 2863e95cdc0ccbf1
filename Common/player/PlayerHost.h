#pragma once
// What the player library asks of the game that runs it: whether the in-game menu may be opened
// and the request to open it. The game sits above the player library and installs itself at
// start-up. A library or test without the game has no host: its callers then treat the menu as
// closed to them.

class PlayerHost
{
public:
    // Whether the in-game menu may be opened now (the game's menu flag).
    virtual bool MenuEnabled() const = 0;
    // Asks the game to go from play into its in-game menu at the given priority; false when the
    // game keeps another request.
    virtual bool RequestGameMenu(int priority) = 0;

    // Installs the host (null: none) and returns the one it replaces.
    static PlayerHost* Install(PlayerHost* host);
    // The installed host, or null.
    static PlayerHost* Get() { return sm_pHost; }

protected:
    ~PlayerHost() = default;

private:
    static PlayerHost* sm_pHost;
};
