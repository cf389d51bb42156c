#pragma once
// A folder that only the running user can reach, for the programs' own locks and sockets (the
// single-instance guard). Another local user must not be able to create, replace or hold
// anything in it, so a shared folder such as /tmp itself never serves.
#include <string>

namespace plat {

// The folder, in this order of choice:
//  1. XDG_RUNTIME_DIR, when it is a directory of the effective user that nobody else may enter;
//  2. <temporary directory>/ucto-<euid>, made with mode 0700 when missing, used only when it is
//     a real directory (no link) of the effective user with mode 0700.
// "" when neither qualifies (for instance a folder of that name planted by another user); why is
// then in *refusal, when given.
std::string privateRuntimeFolder(std::string* refusal = nullptr);

// True when path is a directory (not a link) owned by the effective user, whose mode grants
// group and others nothing; why not in *refusal.
bool isPrivateFolder(const std::string& path, std::string* refusal = nullptr);

}  // namespace plat
