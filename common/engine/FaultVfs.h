#pragma once
// The engine's file access through the fault-injection seam of the platform (platform/
// FaultInjection.h): a thin SQLite VFS over the system's default one, made the default itself,
// whose opens, writes, syncs and deletes fail as armed. Unarmed, it only passes calls on.
namespace adsimpl {

// Registers the VFS once; every handle the engine opens afterwards uses it. Any thread.
void useFaultVfs();

}  // namespace adsimpl
