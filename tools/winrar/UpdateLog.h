// The lines an update writes: progress and the summary to standard output, warnings and failures to standard
// error. It also keeps the status that the warnings so far give the run.
#pragma once

#include "winrar/ArchiveCheck.h"
#include "winrar/ExitStatus.h"
#include "winrar/UpdatePlan.h"
#include "winrar/ZipDirectory.h"

#include <iosfwd>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace winrar {

struct ScanResult;

class UpdateLog {
public:
    UpdateLog(std::ostream &out, std::ostream &err, const std::string &archive)
        : m_out(out), m_err(err), m_archive(archive)
    {
    }

    void info(const std::string &line);
    void problem(const std::string &line);

    // Reports a failure and that the archive stays as it was (or, without one, that none was made); returns
    // status.
    ExitStatus fail(ExitStatus status, const std::string &reason, bool archiveExists);

    // A warning: the run goes on, and ends with at least ExitStatus::Warning.
    void warn(const std::string &line);

    // Warns once per path of a selected file or folder that is left out because it cannot be read.
    void warnUnreadable(const std::string &path, int error);

    // Notes a line about path as written; false when it was written before (an update may be tried again).
    bool firstTime(const std::string &path) { return m_noted.insert(path).second; }

    // A warning for each damaged entry: repaired from its file, or kept as it is because its file is gone.
    void reportDamage(const UpdatePlan &plan, const ZipDirectory &directory,
                      const std::map<std::size_t, DamagedEntry> &damaged);

    // One line for each change of an update that is in place (repairs are reported by reportDamage).
    void reportChanges(const UpdatePlan &plan, const ZipDirectory &directory, const ScanResult &scan);

    // The closing line of an update that is in place, with its counts.
    void reportSummary(const UpdatePlan &plan, const ZipDirectory &directory, bool archiveExisted);

    // The worst status the warnings have given.
    ExitStatus status() const { return m_status; }

private:
    std::ostream &m_out;
    std::ostream &m_err;
    const std::string m_archive;
    ExitStatus m_status = ExitStatus::Success;
    std::set<std::string> m_noted;
};

} // namespace winrar
