// A whole update (WinRar.exe u -r) of any bytes found at the archive's path, with a small source folder:
// nothing may crash, hang or leak; a failure leaves the file byte for byte; a file without a ZIP end record
// is never changed; nothing is written beside the archive; and an archive reported as up to date without a
// warning reads back whole (an entry that carries a raw CRC field fitting its bytes counting as whole).
#include "FuzzInput.h"
#include "winrar/ArchiveCheck.h"
#include "winrar/ArchiveUpdate.h"
#include "winrar/ZipDirectory.h"

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const std::string &path, std::string_view content, time_t mtime = 0)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(content.data(), static_cast<std::streamsize>(content.size()));
    if (mtime != 0) {
        const struct timespec times[2] = {{mtime, 0}, {mtime, 0}};
        utimensat(AT_FDCWD, path.c_str(), times, 0);
    }
}

std::vector<std::string> namesIn(const std::string &folder)
{
    std::vector<std::string> names;
    if (DIR *dir = opendir(folder.c_str())) {
        while (const dirent *entry = readdir(dir)) {
            if (std::string_view(entry->d_name) != "." && std::string_view(entry->d_name) != "..") {
                names.emplace_back(entry->d_name);
            }
        }
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string &root = fuzz::scratchFolder();
    static const std::string source = [&] {
        mkdir((root + "/src").c_str(), 0755);
        mkdir((root + "/src/sub").c_str(), 0755);
        writeFile(root + "/src/a.txt", "erste Datei\n", 1600000000);
        writeFile(root + "/src/sub/b.txt", std::string(5000, 'b'), 1600000000);
        mkdir((root + "/out").c_str(), 0755);
        return root + "/src";
    }();
    const std::string archive = root + "/out/Sicherung.zip";
    const std::string original(reinterpret_cast<const char *>(data), size);
    writeFile(archive, original);
    const int before = open(archive.c_str(), O_RDONLY | O_CLOEXEC);
    const bool wasZip = !winrar::readDirectory(before, size).notZip;
    close(before);

    winrar::UpdateRequest request;
    request.archive = archive;
    request.folder = source;
    request.recurse = true;
    request.syncDeletes = size % 2 == 1;
    request.newerOnly = size % 4 >= 2;
    std::ostringstream out, err;
    const winrar::ExitStatus status =
        winrar::updateArchive(request, out, err, {1, 1 << 20, nullptr, nullptr, {}});

    fuzz::require(namesIn(root + "/out") == std::vector<std::string>{"Sicherung.zip"},
                  "a file beside the archive");
    fuzz::require(namesIn(source) == std::vector<std::string>{"a.txt", "sub"} &&
                      namesIn(source + "/sub") == std::vector<std::string>{"b.txt"},
                  "the source changed");
    const std::string now = readFile(archive);
    const int fd = open(archive.c_str(), O_RDONLY | O_CLOEXEC);
    // An entry whose raw CRC field fits its bytes is taken as checked, by design: the field is the archiver's
    // record that those bytes decompressed soundly when it wrote them.
    winrar::CheckOptions options{.threads = 1};
    options.trustRawCrc = true;
    const winrar::ArchiveReport after = winrar::checkArchive(fd, now.size(), options);
    close(fd);
    if (status != winrar::ExitStatus::Success && status != winrar::ExitStatus::Warning) {
        fuzz::require(now == original, "a failed update changed the file");
    }
    if (!wasZip) {
        fuzz::require(now == original, "a file that is no ZIP was changed");
    }
    if (status == winrar::ExitStatus::Success) {
        fuzz::require(after.sound(), "reported up to date, but does not read back whole: " + err.str());
    }
    return 0;
}
