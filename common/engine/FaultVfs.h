#pragma once
#include <string>

// The engine's file access through the fault-injection seam of the platform (platform/
// FaultInjection.h): a thin SQLite VFS over the system's default one, made the default itself,
// whose opens, writes, syncs and deletes fail as armed. Unarmed, it only passes calls on.
namespace adsimpl {

// Registers the VFS once; every handle the engine opens afterwards uses it. Any thread.
void useFaultVfs();

// While it lives, SQLite takes `path` on this thread as its own full name, without walking its
// components for links again: for a path the caller has just resolved (absolute, links
// followed). Any other name is resolved by SQLite as always.
class ResolvedPathScope {
public:
    explicit ResolvedPathScope(const std::string& path);
    ~ResolvedPathScope();
    ResolvedPathScope(const ResolvedPathScope&) = delete;
    ResolvedPathScope& operator=(const ResolvedPathScope&) = delete;

private:
    const std::string* previous_;
};

}  // namespace adsimpl
