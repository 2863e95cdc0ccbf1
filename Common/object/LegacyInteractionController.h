#pragma once
// LEGACYInteractionController (class 2027): the interaction controller of levels older than version
// 110, whose system no longer exists. Such levels still attach it to objects, so it reads its old
// record, keeps nothing and does nothing; saving stores it with an empty record.

#include "Common/object/BaseController.h"

class LEGACYInteractionController : public BaseController
{
    VEK_DECLARE_CLASS(LEGACYInteractionController)

    // Below version 110 the old record (three words and a half-word) is moved and dropped; from
    // 110 on nothing is stored, not even the base record.
    void Serialize(Archive& ar) override;
};
