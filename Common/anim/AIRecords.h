#pragma once
// The AI's data kept with a skeleton: its movement data and its call-and-response sets. Their
// records belong to the AI, which lies above this library; until it defines them, a skeleton of
// a project that stores them cannot be read or written: the record is reported by name and the
// archive fails, so such a project is refused as a whole.

class Archive;

// AI movement data of a skeleton; made empty on every read skeleton.
class AIStateInfoSetGroup
{
public:
    // Reported ("AIStateInfoSetGroup::Serialize: AI movement data cannot be read"); fails the archive.
    void Serialize(Archive& ar);
    // Settles what was read: nothing to do.
    void Fixup() {}
};

// Lines the AI calls out and the answers it takes.
class CallAndResponseSet
{
public:
    // Reported ("CallAndResponseSet::Serialize: call-and-response sets cannot be read"); fails
    // the archive.
    void Serialize(Archive& ar);
};
