// Makes every open of a file or folder wait in the kernel for a while, as on a share that does not answer:
// the tests' svchelper listens with fanotify and lets the opens through when it ends.
#pragma once

#include <QProcess>
#include <QString>

class HeldOpens {
public:
    HeldOpens(const QString &path, int ms)
    {
        m_holder.start(QStringLiteral(SVCHELPER), {QStringLiteral("holdopens"), path, QString::number(ms)});
        m_held = m_holder.waitForReadyRead(10000) && m_holder.readLine() == "held\n";
    }
    ~HeldOpens() { m_holder.waitForFinished(10000); }
    HeldOpens(const HeldOpens &) = delete;
    HeldOpens &operator=(const HeldOpens &) = delete;

    // False where the kernel refuses the listener (it needs CAP_SYS_ADMIN).
    bool held() const { return m_held; }

private:
    QProcess m_holder;
    bool m_held = false;
};
