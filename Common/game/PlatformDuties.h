#pragma once
// Everything the platform layer (GameCube/) must give the engine, in one place.
//
// Supplied at link time (the program does not link without them):
//   Platform::HeapAlloc(size)     a 32-byte aligned block of the current heap; null when exhausted.
//   Platform::HeapFree(block)     returns a HeapAlloc block; null is ignored.
//   Platform::DebugWrite(text)    writes text to the debug output as it stands.
//   Platform::GetTime()           ticks since power-on, at a quarter of the bus clock.
//   Platform::BusClock()          the bus clock in Hz.
//   Thread::Create(fn, data)      runs fn(data) on a new thread at once; null when it cannot.
//   MessageQueue::Create(n)       a queue of n message slots; null when it cannot.
//   Specific_Initialise()         starts packs, scene system, window and input; false on failure.
//   Specific_InitialLevel()       the level to load, relative to the scene folder.
//   Specific_ShowInfo()           once per rendered frame: shows the frame rate.
//   Specific_Shutdown()           stops what Specific_Initialise started.
// The first five are declared in Common/base/Platform.h, the two factories in Common/base/Thread.h
// (the base layer calls them), the Specific_* hooks below (the game calls them).
//
// Installed at start-up by the platform layer (interfaces of lower layers):
//   FileIO::Init                      the file system over the disc (GCFileSystem).
//   InputManager::RegisterPhysicalDevice  the controller (GCInputDevice).
//   RasterBackEnd::Install            the raster back end over the demo frame bracket.
//   GpSoundDriver                     the sound driver, which also makes the samples.
// And by higher layers of the engine itself: the sample maker of Resource::InstallMaker (effects),
// the objects' bounds test of BaseObject::InstallBoxContainTest (effects), the object messages of
// higher libraries (ObjectMessageHandlers), the time-bar starter and services
// (ControlledObject::InstallTimeBarStarter, installed by the game), SetAssetRootObserver
// (resources), VEK_Timer::RegisterTimerDisplay (whoever starts both scene and interface), the
// game's proximity ranges (Scene::SetProximityRanges, the game) and the screen items' and screen
// effect's frame calls (SceneOverlay::Install; the interface has none to give yet), and the water
// set's work with the morphs' water hooks (WaterSystem::Install, called by the game).
// SceneLookup::Install is for tests: scenes answer the object model through SceneBase.

#include "Common/base/Platform.h"
#include "Common/base/Thread.h"

bool Specific_Initialise();
const char* Specific_InitialLevel();
void Specific_ShowInfo();
void Specific_Shutdown();
