// Every service fake in one bundle, all writing to one journal; services() hands them to code under test.
#pragma once

#include "FakeClock.h"
#include "FakeCommandCapture.h"
#include "FakeFileSearch.h"
#include "FakeFileSystem.h"
#include "FakeFolderCopy.h"
#include "FakeJournal.h"
#include "FakeLeftoverSweep.h"
#include "FakeNotifier.h"
#include "FakeProgramRunner.h"
#include "FakeRunLock.h"
#include "FakeShutdown.h"
#include "MyTools/Services.h"

struct FakeServices {
    FakeServices()
    {
        runner.journal = &journal;
        capture.journal = &journal;
        folderCopy.journal = &journal;
        fileSearch.journal = &journal;
        shutdown.journal = &journal;
        fs.journal = &journal;
        leftovers.journal = &journal;
    }
    FakeServices(const FakeServices &) = delete;
    FakeServices &operator=(const FakeServices &) = delete;

    // withLock: also hand out the run lock (a run without one has no lock across processes).
    Services services(bool withLock = true)
    {
        return Services{&runner,     &capture,   &folderCopy,
                        &fileSearch, &shutdown,  &fs,
                        &clock,      &leftovers, withLock ? &lock : nullptr,
                        &notifier};
    }

    FakeJournal journal;
    FakeFileSystem fs;
    FakeProgramRunner runner;
    FakeCommandCapture capture;
    FakeFolderCopy folderCopy{fs};
    FakeFileSearch fileSearch{fs};
    FakeLeftoverSweep leftovers{fs};
    FakeShutdown shutdown;
    FakeClock clock;
    FakeRunLock lock;
    FakeNotifier notifier;
};
