/*
 * Defines the Font class with Resource as its base; Serialize does nothing.
 */
#include "Common/render/Font.h"

VEK_DEFINE_CLASS(Font, Resource, Font::kClassID, "Font")

void Font::Serialize(Archive&) {}
