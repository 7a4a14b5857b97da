// The archiver's reading of an existing archive, on any bytes: its own directory reader and check, and
// libzip's view of the same bytes as the update plans with it.
#include "FuzzInput.h"
#include "winrar/ArchiveCheck.h"
#include "winrar/ArchiveEntries.h"
#include "winrar/UpdatePlan.h"

#include <sys/mman.h>
#include <unistd.h>
#include <zip.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const int fd = memfd_create("archive", MFD_CLOEXEC);
    fuzz::require(fd >= 0 && ftruncate(fd, 0) == 0 && pwrite(fd, data, size, 0) == static_cast<ssize_t>(size),
                  "memfd");
    const winrar::ArchiveReport report = winrar::checkArchive(fd, size, {1, nullptr, {}});
    std::set<std::size_t> damaged;
    for (const winrar::DamagedEntry &entry : report.damaged) {
        fuzz::require(entry.index < report.directory.entries.size(), "damage beyond the entries");
        damaged.insert(entry.index);
        (void)winrar::describeFault(entry.fault, entry.error);
    }

    zip_error_t error;
    zip_error_init(&error);
    zip_source_t *source = zip_source_buffer_create(data, size, 0, &error);
    zip_t *archive = source ? zip_open_from_source(source, ZIP_CHECKCONS | ZIP_RDONLY, &error) : nullptr;
    if (archive == nullptr) {
        zip_source_free(source);
    } else {
        std::vector<winrar::ExistingEntry> entries;
        if (winrar::readEntries(archive, entries)) {
            const std::vector<winrar::SelectedItem> items{{"a.txt", 1600000000}, {"sub/b.txt", 1600000000}};
            std::erase_if(damaged, [&](std::size_t index) { return index >= entries.size(); });
            const winrar::UpdatePlan plan =
                winrar::planUpdate(entries, items, size % 2 == 0, {"sub/"}, damaged);
            fuzz::require(plan.unchanged <= entries.size(), "plan counts more than the archive holds");
        }
        zip_discard(archive);
    }
    zip_error_fini(&error);
    return 0;
}
