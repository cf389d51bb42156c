#pragma once
// Finding the databases of a data-version directory, and checking one before use.
#include <string>
#include <vector>

bool fFindDatabases(const std::string& DatVer, std::vector<std::string>& IcoLines,
                    std::vector<std::string>& RokLines);
void fIcoName(const std::string& DatVer, const std::string& Ico, std::string& Name);
bool fCheckDatabase(const std::string& DirDefa, const std::string& DictPath, std::string& Chyba);
