/*
 * Gives includers one shared compile-time string, inline so repeated inclusion links.
 */
#pragma once

namespace reindexer {

inline constexpr const char* cProjekt = "reindexer";

}  // namespace reindexer
