// The sound module: starts with the library (sound stage) and ends with it.
// Its start readies the converters and the mixer and starts the refill
// thread (the device itself opens at the first play); its end stops the
// thread (joined) before the device closes.
#pragma once
#include <cstdint>

namespace DaDor {

// Registers the module with the library start-up; 0, -1 when the library
// runs (a second call answers 0).
int Sound_RegisterModule();
int Sound_UnregisterModule();

int Sound_Startup();    // 0 (the library ignores the result)
int Sound_Terminate();  // 0, -1 when the device was not open
int Sound_IsInitialized();

// The window's activation changes: a full-screen window that loses the focus
// holds every playing sound (Sound_SuspendAll(1)); getting it back restarts
// them. The library's pump calls it through the module's activation slot.
void Sound_OnActivation(int active, int windowMode);
struct LibraryModule;
const LibraryModule* Sound_GetLibraryModule();

// The Sound type lock (recursive): taken around every change of a stream
// sound and by the refill pass.
void Sound_Lock();
void Sound_Unlock();

// One refill pass over the active stream sounds; 1 when a client has more
// to refill (another pass is due), 0 when every client is idle.
int Sound_ProcessStreams();
uint64_t Sound_GetPassCount();
// 1 while a caller waits for passes (SoundThread_WaitForPasses): the thread
// keeps its cadence for it even when no client has work.
int Sound_HasPassWaiters();

// A stream refill that joins the pass (stream sounds); returns an id, -1
// when full. The refill answers 1 while it has work (a stream playing), 0
// when idle; the thread sleeps until woken (SoundThread_Wake) while every
// client is idle. Adding a client wakes the thread.
int Sound_AddStreamClient(int (*refill)(void* data), void* data);
void Sound_RemoveStreamClient(int id);

}  // namespace DaDor
