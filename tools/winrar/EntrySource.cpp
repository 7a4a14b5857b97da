/*
 * Hands libzip the data of one file entry that the pipeline has already deflated. makeEntrySource
 * wraps an EntrySource in a libzip function source, and libzip then drives it through handle. read
 * takes the job's pieces from the pipeline in order, copies out their bytes and folds each piece's
 * CRC into a running one. stat reports the planned size until the last piece has been taken, and
 * after that the bytes actually read together with their CRC. Read errors and a file that shrank
 * go to the shared ReadFailure, and libzip's FREE command deletes the object.
 */
#include "winrar/EntrySource.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <zlib.h>

namespace winrar {
namespace {

class EntrySource {
public:
    EntrySource(DeflatePipeline &pipeline, std::size_t job, const std::string &path, std::uint64_t size,
                std::int64_t mtime, ReadFailure &failure)
        : m_pipeline(pipeline), m_job(job), m_path(path), m_size(size), m_mtime(mtime), m_failure(failure)
    {
        zip_error_init(&m_error);
    }
    ~EntrySource() { zip_error_fini(&m_error); }

    // Only the readable commands are advertised. OPEN and CLOSE have nothing to do because read
    // keeps its place in the members.
    zip_int64_t handle(void *data, zip_uint64_t length, zip_source_cmd_t command)
    {
        switch (command) {
        case ZIP_SOURCE_SUPPORTS:
            return ZIP_SOURCE_SUPPORTS_READABLE;
        case ZIP_SOURCE_OPEN:
            return 0;
        case ZIP_SOURCE_READ:
            return read(static_cast<std::uint8_t *>(data), length);
        case ZIP_SOURCE_STAT:
            return stat(data, length);
        case ZIP_SOURCE_CLOSE:
            return 0;
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&m_error, data, length);
        case ZIP_SOURCE_FREE:
            // After makeEntrySource succeeds, libzip owns this object, so FREE is where it ends;
            // nothing touches a member after the delete.
            delete this;
            return 0;
        default:
            zip_error_set(&m_error, ZIP_ER_OPNOTSUPP, 0);
            return -1;
        }
    }

private:
    zip_int64_t stat(void *data, zip_uint64_t length)
    {
        auto *st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &m_error);
        if (st == nullptr) {
            return -1;
        }
        zip_stat_init(st);
        // Declaring the method as deflate tells libzip the bytes are already compressed, so it
        // writes them as they come rather than deflating them again.
        st->comp_method = ZIP_CM_DEFLATE;
        st->mtime = static_cast<time_t>(m_mtime);
        st->valid = ZIP_STAT_COMP_METHOD | ZIP_STAT_MTIME | ZIP_STAT_SIZE;
        // Before the data is read, the size is the planned one (libzip chooses ZIP64 by it); afterwards the
        // bytes actually read, with their CRC.
        st->size = m_finished ? m_read : m_size;
        if (m_finished) {
            st->crc = m_crc;
            st->valid |= ZIP_STAT_CRC;
        }
        return sizeof(zip_stat_t);
    }

    // Fills out across piece boundaries and returns fewer than length bytes only once the pieces
    // run out; after that every call returns 0.
    zip_int64_t read(std::uint8_t *out, zip_uint64_t length)
    {
        zip_uint64_t done = 0;
        while (done < length) {
            if (m_piece == nullptr || m_position == m_piece->data.size()) {
                m_piece
                    .reset(); // libzip keeps every source until the archive is closed: hold no data past use
                // All pieces are taken, so this is the end of the data. Fewer input bytes than
                // planned means the file got shorter; it is archived as read and only flagged.
                if (m_nextPiece == m_pipeline.pieceCount(m_job)) {
                    m_finished = true;
                    if (m_read < m_size) {
                        m_failure.shrank = true;
                        m_failure.shrunkPath = m_path;
                    }
                    break;
                }
                m_piece = m_pipeline.take(m_job, m_nextPiece++);
                m_position = 0;
                // An unreadable piece fails the whole entry: the path and errno go to failure so
                // the update can be redone without this file, and libzip gets ZIP_ER_READ.
                if (m_piece->error != 0) {
                    m_failure.path = m_path;
                    m_failure.error = m_piece->error;
                    zip_error_set(&m_error, ZIP_ER_READ, m_piece->error);
                    return -1;
                }
                // crc32_combine takes the appended part's uncompressed length, not its deflated
                // size; for example, two pieces of 1 MiB input combine with length 1048576 however
                // small they deflated. The first piece's CRC is taken as it is.
                m_crc = m_read == 0 ? m_piece->crc
                                    : static_cast<std::uint32_t>(crc32_combine(
                                          m_crc, m_piece->crc, static_cast<z_off_t>(m_piece->inputLength)));
                m_read += m_piece->inputLength;
                continue;
            }
            // The amount copied is bounded both by the room left in out and by what remains of the
            // current piece.
            const std::size_t chunk = std::min<std::size_t>(static_cast<std::size_t>(length - done),
                                                            m_piece->data.size() - m_position);
            std::memcpy(out + done, m_piece->data.data() + m_position, chunk);
            m_position += chunk;
            done += chunk;
        }
        return static_cast<zip_int64_t>(done);
    }

    DeflatePipeline &m_pipeline;
    std::size_t m_job;
    std::string m_path;
    std::uint64_t m_size;
    std::int64_t m_mtime;
    ReadFailure &m_failure;
    zip_error_t m_error{};
    std::unique_ptr<DeflatePiece> m_piece;
    // Offset of the next byte to copy within m_piece's data.
    std::size_t m_position = 0;
    std::size_t m_nextPiece = 0;
    std::uint64_t m_read = 0;
    std::uint32_t m_crc = 0;
    // Set once the last piece has been taken; from then on stat reports measured values instead of
    // planned ones.
    bool m_finished = false;
};

// libzip calls this with the pointer given at creation, which is the EntrySource.
zip_int64_t callback(void *self, void *data, zip_uint64_t length, zip_source_cmd_t command)
{
    return static_cast<EntrySource *>(self)->handle(data, length, command);
}

} // namespace

zip_source_t *makeEntrySource(DeflatePipeline &pipeline, std::size_t job, const std::string &path,
                              std::uint64_t size, std::int64_t mtime, ReadFailure &failure,
                              zip_error_t *error)
{
    auto *state = new EntrySource(pipeline, job, path, size, mtime, failure);
    zip_source_t *source = zip_source_function_create(&callback, state, error);
    // If creation fails, libzip never took ownership, so the state is freed here.
    if (source == nullptr) {
        delete state;
    }
    return source;
}

} // namespace winrar
