#include "HandArchive.h"

#include <archive.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

namespace fs = std::filesystem;

namespace handarchive {

HandEntry HandEntry::zeros(std::string path, std::uint64_t bytes) {
    HandEntry e(std::move(path));
    e.zeroBytes = bytes;
    return e;
}

HandEntry HandEntry::cutAfterHeader(std::string path, std::uint64_t bytes) {
    HandEntry e = zeros(std::move(path), bytes);
    e.cut = true;
    return e;
}

namespace {

// The tar stream goes unblocked into a second writer that only compresses it (raw + zstd), so
// that the tar can be cut off anywhere and still be a complete zstd file.
// The tar stream goes into the compressor until it is cut: from then on nothing more arrives (a
// refused write ends the tar writer without its padding and end of archive, and still lets it
// close and free everything it holds).
struct Compressor {
    struct archive* zst = nullptr;
    bool cut = false;
};

la_ssize_t toCompressor(struct archive* tar, void* context, const void* bytes, size_t n) {
    auto* c = static_cast<Compressor*>(context);
    if (c->cut) {
        archive_set_error(tar, EIO, "cut here");
        return -1;
    }
    return archive_write_data(c->zst, bytes, n);
}

}  // namespace

void writeTarZst(const fs::path& file, const std::vector<HandEntry>& entries) {
    struct archive* zst = archive_write_new();
    archive_write_add_filter_zstd(zst);
    archive_write_set_format_raw(zst);
    ASSERT_EQ(archive_write_open_filename(zst, file.c_str()), ARCHIVE_OK);
    archive_entry* raw = archive_entry_new();
    archive_entry_set_filetype(raw, AE_IFREG);
    archive_entry_set_pathname(raw, "tar");
    ASSERT_EQ(archive_write_header(zst, raw), ARCHIVE_OK);
    archive_entry_free(raw);

    struct archive* a = archive_write_new();
    archive_write_set_format_pax_restricted(a);
    archive_write_set_bytes_per_block(a, 0);
    Compressor compressor{zst};
    ASSERT_EQ(archive_write_open(a, &compressor, nullptr, toCompressor, nullptr), ARCHIVE_OK);
    bool& cut = compressor.cut;
    for (const auto& h : entries) {
        archive_entry* e = archive_entry_new();
        archive_entry_set_pathname(e, h.path.c_str());
        archive_entry_set_filetype(e, h.type);
        archive_entry_set_perm(e, 0644);
        if (h.hardlink) archive_entry_set_hardlink(e, h.link.c_str());
        else if (h.type == AE_IFLNK) archive_entry_set_symlink(e, h.link.c_str());
        const std::uint64_t size = h.zeroBytes ? h.zeroBytes : h.content.size();
        archive_entry_set_size(e, h.type == AE_IFREG && !h.hardlink ? la_int64_t(size) : 0);
        EXPECT_EQ(archive_write_header(a, e), ARCHIVE_OK) << h.path << ": " << archive_error_string(a);
        archive_entry_free(e);
        if (h.cut) {
            cut = true;
            break;
        }
        if (!h.content.empty()) archive_write_data(a, h.content.data(), h.content.size());
        const std::string block(1 << 20, '\0');
        for (std::uint64_t left = h.zeroBytes; left > 0;) {
            const std::size_t n = std::size_t(std::min<std::uint64_t>(left, block.size()));
            ASSERT_EQ(archive_write_data(a, block.data(), n), la_ssize_t(n));
            left -= n;
        }
    }
    archive_write_close(a);  // after a cut it writes nothing more: no data, no end of archive
    archive_write_free(a);
    ASSERT_EQ(archive_write_close(zst), ARCHIVE_OK);
    archive_write_free(zst);
}

HandEntry manifest(const std::vector<ManifestFile>& files, const std::vector<std::string>& directories) {
    std::string text;
    for (const auto& d : directories) text += "# directory  " + d + "\n";
    for (const auto& f : files)
        text += sha256Hex(f.content) + "  " + f.path + "\n# size " + std::to_string(f.content.size()) + "  " + f.path +
                "\n";
    return {"SHA256SUMS", AE_IFREG, text};
}

std::string sha256Hex(const std::string& bytes) {
    static int counter = 0;
    const fs::path tmp =
        fs::temp_directory_path() / ("ucto-sha-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::ofstream(tmp, std::ios::binary) << bytes;
    std::string out(64, '\0');
    FILE* p = ::popen(("sha256sum '" + tmp.string() + "'").c_str(), "r");
    const size_t n = p ? std::fread(out.data(), 1, 64, p) : 0;
    if (p) ::pclose(p);
    fs::remove(tmp);
    EXPECT_EQ(n, 64u);
    return out;
}

}  // namespace handarchive
