/*
 * Defines the string at global scope, separate from the namespaced constant.
 */
#pragma once
inline constexpr const char* cProjekt = "reindexer";
