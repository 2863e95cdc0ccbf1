#pragma once
// A callable script method as data (resource class 8011): its name, parameters and result type.
// For now only the start-up hook is here; the record, its stored form and its resource come with
// the scripts.

class ScriptCallMethod
{
public:
    // Start-up hook: no script method is loaded at start-up, so it does nothing.
    static void PreInit();
};
