#include "winrar/ArchiveEntries.h"

#include <sys/stat.h>

namespace winrar {

bool readEntries(zip_t *archive, std::vector<ExistingEntry> &entries)
{
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    entries.clear();
    entries.reserve(static_cast<std::size_t>(count));
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        const char *name = zip_get_name(archive, index, ZIP_FL_ENC_RAW);
        zip_stat_t st;
        if (name == nullptr || zip_stat_index(archive, index, ZIP_FL_ENC_RAW, &st) != 0) {
            return false;
        }
        ExistingEntry entry;
        entry.name = name;
        entry.time.seconds = (st.valid & ZIP_STAT_MTIME) ? st.mtime : 0;
        zip_uint16_t length = 0;
        const zip_uint8_t *field =
            zip_file_extra_field_get_by_id(archive, index, kExtendedTimestampId, 0, &length, ZIP_FL_CENTRAL);
        if (const auto exact = decodeExtendedTimestamp(field, length)) {
            entry.time = {*exact, true};
        }
        entries.push_back(std::move(entry));
    }
    return true;
}

bool setEntryMetadata(zip_t *archive, zip_uint64_t index, std::uint32_t mode, std::int64_t mtime)
{
    const zip_flags_t both = ZIP_FL_LOCAL | ZIP_FL_CENTRAL;
    // The MS-DOS folder attribute beside the Unix mode, for readers that look only at the low byte.
    const std::uint32_t dosAttributes = S_ISDIR(mode) ? 0x10 : 0;
    // Type and permission bits only: a set-user-ID, set-group-ID or sticky bit would come back on extraction.
    const std::uint32_t stored = mode & (S_IFMT | S_IRWXU | S_IRWXG | S_IRWXO);
    const std::string timestamp = encodeExtendedTimestamp(mtime);
    return zip_file_extra_field_delete(archive, index, ZIP_EXTRA_FIELD_ALL, both) == 0 &&
           zip_file_extra_field_set(archive, index, kExtendedTimestampId, ZIP_EXTRA_FIELD_NEW,
                                    reinterpret_cast<const zip_uint8_t *>(timestamp.data()),
                                    static_cast<zip_uint16_t>(timestamp.size()), both) == 0 &&
           zip_file_set_external_attributes(archive, index, 0, ZIP_OPSYS_UNIX,
                                            (stored << 16) | dosAttributes) == 0 &&
           zip_file_set_mtime(archive, index, static_cast<time_t>(mtime), 0) == 0;
}

} // namespace winrar
