#include "BackupRun.h"

#include "RunView.h"

// Placeholder until the run lands: it refuses to pretend that anything was backed up.
BackupRun::BackupRun(RunView &view, const Services &services) : m_view(view), m_services(services) {}

BackupRun::~BackupRun() = default;

BackupRun::Outcome BackupRun::Start_ButtonClick()
{
    return {End::Refused, true, false};
}
