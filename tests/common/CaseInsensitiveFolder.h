// A folder that takes "Bild.JPG" and "bild.jpg" for one name, as an exFAT USB stick does: a small exFAT image
// mounted below a test's folder, by the kernel's driver or else by exfat-fuse on a loop device. It needs
// root, loop devices and the exFAT tools; where one is missing, why() says which, and the test skips that
// part.
#pragma once

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <unistd.h>

// Mounts in the constructor and undoes the mount in the destructor; when any step fails, ready()
// is false and why() holds the reason.
class CaseInsensitiveFolder {
public:
    explicit CaseInsensitiveFolder(const QString &parent)
        : m_image(parent + QStringLiteral("/exfat.img")), m_path(parent + QStringLiteral("/exfat"))
    {
        // mount() returns an empty string on success, so the case probe runs only on a mounted
        // image.
        m_why = mount();
        if (m_why.isEmpty() && !ignoresCase()) {
            m_why = QStringLiteral("the mounted exFAT image tells case apart");
        }
    }
    ~CaseInsensitiveFolder()
    {
        // Unmounts before detaching the loop device, which the exfat-fuse mount was made on.
        if (m_mounted) {
            run(QStringLiteral("umount"), {m_path});
        }
        if (!m_loopDevice.isEmpty()) {
            run(QStringLiteral("losetup"), {QStringLiteral("-d"), m_loopDevice});
        }
    }
    // Not copyable, so only one object unmounts and detaches.
    CaseInsensitiveFolder(const CaseInsensitiveFolder &) = delete;
    CaseInsensitiveFolder &operator=(const CaseInsensitiveFolder &) = delete;

    bool ready() const { return m_why.isEmpty(); }
    QString why() const { return m_why; }
    QString path() const { return m_path; }

private:
    static bool run(const QString &program, const QStringList &args, QByteArray *out = nullptr)
    {
        QProcess process;
        process.start(program, args);
        // Success needs the program to finish within 60 seconds, exit normally and return status
        // 0; the output is read even when it failed.
        const bool ok = process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit &&
                        process.exitCode() == 0;
        if (out) {
            *out = process.readAllStandardOutput().trimmed();
        }
        return ok;
    }

    QString mount()
    {
        if (geteuid() != 0) {
            return QStringLiteral("mounting an exFAT image needs root");
        }
        QFile image(m_image);
        // 64 << 20 is 67108864 bytes, the size of the image file.
        if (!image.open(QIODevice::WriteOnly) || !image.resize(64 << 20)) {
            return QStringLiteral("no room for the exFAT image");
        }
        image.close();
        if (!QDir().mkpath(m_path) || !run(QStringLiteral("mkfs.exfat"), {m_image})) {
            return QStringLiteral("mkfs.exfat (exfatprogs) is missing or failed");
        }
        // Tries the kernel driver first; only when that mount fails is a loop device attached by
        // hand for exfat-fuse.
        if (run(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("exfat"), QStringLiteral("-o"),
                                          QStringLiteral("loop"), m_image, m_path})) {
            m_mounted = true;
            return {};
        }
        QByteArray device;
        if (!run(QStringLiteral("losetup"), {QStringLiteral("-f"), QStringLiteral("--show"), m_image},
                 &device)) {
            return QStringLiteral("no loop device");
        }
        // losetup --show printed the device name, trimmed by run(); keeping it lets the destructor
        // detach it even if the fuse mount fails.
        m_loopDevice = QString::fromUtf8(device);
        if (!run(QStringLiteral("mount.exfat-fuse"), {m_loopDevice, m_path})) {
            return QStringLiteral("neither the kernel nor exfat-fuse mounts exFAT here");
        }
        m_mounted = true;
        return {};
    }

    bool ignoresCase() const
    {
        // Makes "Probe" and asks for "pROBE"; it is found only where names are compared without
        // case, and the probe is removed either way.
        QFile probe(m_path + QStringLiteral("/Probe"));
        const bool made = probe.open(QIODevice::WriteOnly);
        probe.close();
        const bool same = made && QFile::exists(m_path + QStringLiteral("/pROBE"));
        QFile::remove(m_path + QStringLiteral("/Probe"));
        return same;
    }

    QString m_image, m_path, m_why, m_loopDevice;
    bool m_mounted = false;
};
