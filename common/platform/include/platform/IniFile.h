#pragma once
// INI text with Windows profile semantics.
//  - sections and keys are found without regard to letter case; the first occurrence wins;
//  - a write replaces a value in place, adds a missing key at the end of its section, a missing
//    section at the end of the text; every other line (comments included) stays as it was;
//  - files are Windows-1250 with CR LF; a missing file reads as empty and is created by a write.
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace plat {

// An INI text held in memory (UTF-8 lines). Also used for lists such as the organisation list.
class IniDocument {
public:
    IniDocument() = default;
    explicit IniDocument(const std::vector<std::string>& lines);
    static IniDocument fromText(const std::string& utf8Text);  // splits at CR LF, LF or CR

    std::string readString(const std::string& section, const std::string& key, const std::string& defaultValue) const;
    bool hasKey(const std::string& section, const std::string& key) const;
    bool hasSection(const std::string& section) const;
    void writeString(const std::string& section, const std::string& key, const std::string& value);
    void deleteKey(const std::string& section, const std::string& key);
    std::vector<std::string> readSectionKeys(const std::string& section) const;
    // The lines "key=value" of a section, in file order.
    std::vector<std::string> readSectionValues(const std::string& section) const;

    // Binary values as hexadecimal text, two digits per byte: nullopt when the key is
    // missing or the text is not valid hexadecimal; odd trailing digit ignored.
    std::optional<std::string> readBinary(const std::string& section, const std::string& key) const;
    void writeBinary(const std::string& section, const std::string& key, const std::string& bytes);

    const std::vector<std::string>& lines() const { return lines_; }
    std::string text() const;  // lines joined by CR LF, CR LF after the last

private:
    std::vector<std::string> lines_;
};

// Thrown when an INI file cannot be written; the message names the file.
class IniWriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An INI file on disk (Windows-form path). Each call reads the file afresh; each write saves
// it at once (as the Windows profile functions do). Reading never throws; a file that cannot
// be read reads as empty.
class IniFile {
public:
    explicit IniFile(std::string winPath);
    const std::string& path() const { return path_; }

    std::string readString(const std::string& section, const std::string& key, const std::string& defaultValue) const;
    bool hasKey(const std::string& section, const std::string& key) const;
    std::optional<std::string> readBinary(const std::string& section, const std::string& key) const;
    std::vector<std::string> readSectionValues(const std::string& section) const;

    // These throw IniWriteError when the file cannot be written.
    void writeString(const std::string& section, const std::string& key, const std::string& value);
    void writeBinary(const std::string& section, const std::string& key, const std::string& bytes);
    void deleteKey(const std::string& section, const std::string& key);

    IniDocument load() const;
    // The file as a write would change it: a missing file is empty, a file that exists but
    // cannot be read throws IniWriteError (it must not be replaced by a text made from nothing).
    IniDocument loadForChange() const;
    void save(const IniDocument& doc);  // throws IniWriteError

private:
    std::string path_;
};

}  // namespace plat
