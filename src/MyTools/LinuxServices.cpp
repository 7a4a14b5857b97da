/*
 * Builds every Linux service in a single heap object, passing each of them the same stall listener
 * and stall limit, and then points the Services bundle at them. Which file system, lock and
 * shutdown the bundle gets depends on the options. The bundle's pointers live exactly as long as
 * this object.
 */
#include "MyTools/LinuxServices.h"

#include "MyTools/FileRunLock.h"
#include "MyTools/FreedesktopNotifier.h"
#include "MyTools/LinuxCommandCapture.h"
#include "MyTools/LinuxFileSearch.h"
#include "MyTools/LinuxFileSystem.h"
#include "MyTools/LinuxFolderCopy.h"
#include "MyTools/LinuxLeftoverSweep.h"
#include "MyTools/LinuxProgramRunner.h"
#include "MyTools/LogindShutdown.h"
#include "MyTools/SystemClock.h"
#include "MyTools/WatchedFileSystem.h"

#include <QCoreApplication>

// Holds the services by value, so one allocation keeps every pointer in the bundle stable.
struct LinuxServices::Owned {
    // Members are built in declaration order: fs comes before watchedFs, which is handed fs here
    // and needs it already constructed.
    explicit Owned(const LinuxServicesOptions &options)
        : runner(options.programOutput, options.progress, options.stall, options.stallLimitMs),
          capture(options.programDir.isEmpty() ? QCoreApplication::applicationDirPath() : options.programDir,
                  options.progress, options.stall, options.stallLimitMs),
          folderCopy(options.stall, options.stallLimitMs), leftovers(options.stall, options.stallLimitMs),
          fileSearch(options.stall, options.stallLimitMs), watchedFs(fs, options.stall, options.stallLimitMs)
    {
        // Without a lock file the bundle's lock stays null.
        if (!options.lockFile.isEmpty()) {
            lock = std::make_unique<FileRunLock>(options.lockFile);
        }
        // A logind shutdown is only made when the caller passed none; a passed one stays the
        // caller's.
        if (options.shutdown == nullptr) {
            shutdown = std::make_unique<LogindShutdown>();
        }
    }

    LinuxProgramRunner runner;
    LinuxCommandCapture capture;
    LinuxFolderCopy folderCopy;
    LinuxLeftoverSweep leftovers;
    LinuxFileSearch fileSearch;
    LinuxFileSystem fs;
    WatchedFileSystem watchedFs;
    SystemClock clock;
    std::unique_ptr<FileRunLock> lock;
    std::unique_ptr<LogindShutdown> shutdown;
    FreedesktopNotifier notifier;
};

// m_owned is created first, so the addresses taken below already point at built services.
LinuxServices::LinuxServices(const LinuxServicesOptions &options) : m_owned(std::make_unique<Owned>(options))
{
    m_services.runner = &m_owned->runner;
    m_services.capture = &m_owned->capture;
    m_services.folderCopy = &m_owned->folderCopy;
    m_services.fileSearch = &m_owned->fileSearch;
    // The bundle gets the watched file system that wraps fs, never the plain one.
    m_services.fs = &m_owned->watchedFs;
    m_services.clock = &m_owned->clock;
    m_services.leftovers = &m_owned->leftovers;
    m_services.lock = m_owned->lock.get();
    m_services.notifier = &m_owned->notifier;
    // The caller's shutdown wins; otherwise the one made in Owned.
    m_services.shutdown = options.shutdown != nullptr ? options.shutdown : m_owned->shutdown.get();
}

LinuxServices::~LinuxServices() = default;
