// Owns the Linux implementations of the operating-system services and hands them out as one bundle.
#pragma once

#include "MyTools/ProgramStallCheck.h"
#include "MyTools/Services.h"

#include <QString>
#include <memory>

class ProgramOutput;
class ProgressListener;
class StallListener;

struct LinuxServicesOptions {
    QString programDir; // where the capture looks for Cmd.exe first; empty: the running executable's folder
    ProgramOutput *programOutput = nullptr; // shows started programs' output; null: it goes to standard error
    QString lockFile;                       // empty: no lock across processes
    Shutdown *shutdown = nullptr;           // null: the real logind request, owned here; tests pass their own
    ProgressListener *progress = nullptr;   // gets the companion programs' progress; null: they report none
    StallListener *stall = nullptr;         // told when a companion program stalls; null: nobody is
    qint64 stallLimitMs = stallLimitFromEnvironment();
};

class LinuxServices {
public:
    explicit LinuxServices(const LinuxServicesOptions &options = {});
    ~LinuxServices();
    LinuxServices(const LinuxServices &) = delete;
    LinuxServices &operator=(const LinuxServices &) = delete;

    // The bundle; its pointers live as long as this object.
    Services services() const { return m_services; }

private:
    struct Owned;
    std::unique_ptr<Owned> m_owned;
    Services m_services;
};
