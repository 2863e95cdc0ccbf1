#pragma once
// Name: the empty name part of controlled objects. Objects have no names at run time; records of
// level files older than version 142 carry a 40-byte name that is read and dropped.

class Archive;

class Name
{
public:
    static constexpr int kLength = 40;

    // Without the archive flag NoNameFields the 40 bytes are read into tempstring (returned), or
    // written as zeros; with it nothing moves.
    const char* Serialize(Archive& ar);

    static char tempstring[kLength];
};
