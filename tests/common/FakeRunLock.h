// A run lock held to the behaviour of FileRunLock (tst_ServiceContract): locks made with one FakeLockFile
// keep each other out, as FileRunLocks on one lock file do, also a lock that already holds it; the end of the
// object releases it. A test can also say that another process holds it. Counts what it was asked.
#pragma once

#include "MyTools/RunLock.h"

#include <memory>

// What the locks of one name share: whether one of them holds it.
struct FakeLockFile {
    bool held = false;
};

class FakeRunLock : public RunLock {
public:
    FakeRunLock() : m_file(std::make_shared<FakeLockFile>()) {}
    explicit FakeRunLock(std::shared_ptr<FakeLockFile> file) : m_file(std::move(file)) {}
    ~FakeRunLock() override { release(); }
    FakeRunLock(const FakeRunLock &) = delete;
    FakeRunLock &operator=(const FakeRunLock &) = delete;

    Result<> tryLock() override
    {
        ++tries;
        if (heldElsewhere || m_file->held) {
            return Failure{reason};
        }
        m_file->held = true;
        held = true;
        return {};
    }
    void unlock() override
    {
        ++unlocks;
        release();
    }

    bool heldElsewhere = false;
    QString reason = QStringLiteral("Eine Sicherung mit diesen Einstellungen läuft bereits (Prozess 4711).");
    bool held = false;
    int tries = 0;
    int unlocks = 0;

private:
    void release()
    {
        if (held) {
            m_file->held = false;
            held = false;
        }
    }

    std::shared_ptr<FakeLockFile> m_file;
};
