/*
 * Registers the two abstract group link controller classes.
 */
#include "Common/object/GroupLinks.h"

VEK_DEFINE_ABSTRACT_CLASS(GroupMemberLink, BaseController, "Group member link")
VEK_DEFINE_ABSTRACT_CLASS(GroupLeaderLink, BaseController, "Group leader link")
