/*
 * Names the two data versions a reinstallation converts between, their directories, and the
 * program itself.
 */
#pragma once

namespace reinstaller {

// Constants of the reinstaller.
inline constexpr const char* cVerOld = "v1.4";
inline constexpr const char* cVerNew = "v1.5";
inline constexpr const char* cDirOld = "UCTO-D14";
inline constexpr const char* cDirNew = "UCTO-D15";
inline constexpr const char* cProjekt = "reinstaller";

}  // namespace reinstaller
