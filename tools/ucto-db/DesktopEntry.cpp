/*
 * Composes the texts and file names of the desktop entries that start the two programs for one
 * installation; writing the files is left to the caller. desktopEntries derives a label and an ID
 * from the installation path and fills one entry per row of kPrograms. Names, comments and paths
 * pass through stringValue. The arguments of Exec go through desktopExecArgument, which ends in
 * stringValue itself, so its result must not be escaped again.
 */
#include "DesktopEntry.h"

#include <cstdint>
#include <cstdio>

namespace dbtools {
namespace fs = std::filesystem;

namespace {

struct ProgramEntry {
    const char* program;
    const char* name;
    const char* comment;
};

const ProgramEntry kPrograms[] = {
    {"reinstaller", "Účtovníctvo - Reinštalácia údajov", "Prevod údajov účtovníctva z verzie v1.4 do verzie v1.5"},
    {"reindexer", "Účtovníctvo - Reindexácia", "Reindexácia súborov účtovníctva"},
};

// FNV-1a of the path: two installations whose folders share a name still get two files.
std::string pathHash(const std::string& text) {
    std::uint32_t h = 2166136261u;
    for (unsigned char c : text) {
        h ^= c;
        h *= 16777619u;
    }
    // Eight hex digits and the terminating zero.
    char out[9];
    std::snprintf(out, sizeof out, "%08x", h);
    return out;
}

// A part of a desktop file ID: letters, digits, "-" and "_" only.
std::string idPart(const std::string& name) {
    std::string out;
    // Works byte by byte, so a two-byte UTF-8 letter becomes two hyphens.
    for (unsigned char c : name) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        out += plain ? static_cast<char>(c) : '-';
    }
    return out.empty() ? "root" : out;
}

// A string value: backslash and line breaks escaped.
std::string stringValue(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\\') out += "\\\\";
        else if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else if (c == '\t') out += "\\t";
        else out += c;
    }
    return out;
}

}  // namespace

std::string desktopExecArgument(const std::string& argument) {
    static const std::string reserved = " \t\n\"'\\><~|&;$*?#()`";
    // An empty argument needs quotes, or it would vanish from the command line.
    bool quote = argument.empty();
    std::string inner;
    for (char c : argument) {
        if (reserved.find(c) != std::string::npos) quote = true;
        if (c == '"' || c == '`' || c == '$' || c == '\\') inner += '\\';
        if (c == '%') inner += '%';
        inner += c;
    }
    // The string layer doubles the backslashes set above: the argument a$b is first quoted as
    // "a\$b" and comes out as "a\\$b".
    return stringValue(quote ? "\"" + inner + "\"" : inner);
}

std::vector<DesktopEntryFile> desktopEntries(const fs::path& installation, const fs::path& programDir) {
    const fs::path root = installation.parent_path().parent_path();  // the folder above QUARN
    // An installation of /QUARN/MIRTEK has / as its root, which has no file name, so the label is
    // the whole path /.
    const std::string label = root.filename().empty() ? root.string() : root.filename().string();
    const std::string id = "ucto-" + idPart(label) + "-" + pathHash(installation.string());
    std::vector<DesktopEntryFile> entries;
    for (const ProgramEntry& p : kPrograms) {
        std::string text = "[Desktop Entry]\n";
        text += "Type=Application\n";
        text += "Version=1.4\n";  // the format version of desktop entries these files follow
        text += "Name=" + stringValue(std::string(p.name) + " (" + label + ")") + "\n";
        text += "Comment=" + stringValue(p.comment) + "\n";
        text += "Exec=env " + desktopExecArgument("UCTO_INSTALLATION=" + installation.string()) + " " +
                desktopExecArgument((programDir / p.program).string()) + "\n";
        text += "Path=" + stringValue(installation.string()) + "\n";
        text += "Icon=sk.ucto.maintenance\n";
        text += "Terminal=false\n";
        text += "Categories=Office;Finance;\n";
        entries.push_back({id + "-" + p.program + ".desktop", text});
    }
    return entries;
}

}  // namespace dbtools
