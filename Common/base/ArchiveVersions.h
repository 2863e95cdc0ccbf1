#pragma once
// The zero-terminated lists of the chunk versions readers accept, newest first; writers write
// the first entry. Each list names the chunk it serves.

#include "Common/base/Types.h"

extern const u16 ArchiveFormats[]; // formats; the first is written
extern const u16 GameVersions[]; // "GAME" game file
extern const u16 SceneVersions[]; // levels and saved games ("GCXR", "SCXR", "GDXR", "SDXR"), particle systems "PART"
extern const u16 AnimProjectVersions[]; // "ANIM" animation project
extern const u16 MaterialVersions[]; // "MATL" materials
extern const u16 MenuItemTextLoadVersions[]; // "TEXT" text tables
extern const u16 MenuLoadVersions[]; // "MUS" menu files
extern const u16 MenuItemLoadVersions[]; // "MUS" menu items file
extern const u16 EffectVersions[]; // "MES" material effects
extern const u16 ScriptMethodResourceVersions[]; // "METD" script methods
extern const u16 ScriptTimebarVersions[]; // "TIMB" time bars
extern const u16 ResourceFileVersions[]; // "RSRC" resource packs
extern const u16 GeometryModelVersions[]; // "gm_g" / "gm_e" geometry models
extern const u16 AnimationVersions[]; // "an_e" animations
extern const u16 AIResourceBrainVersions[]; // "BRN" AI brains
extern const u16 SoundMaterialVersions[]; // "SMTL" sound materials
extern const u16 DemoVersions[]; // "DEMO" input demos
extern const u16 GameLightMapVersions[]; // "GLMP" light maps
extern const u16 OBSOLETE_ObjectVersions[]; // "GOBJ" / "EOBJ" old object side files
