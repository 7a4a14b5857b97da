// The tests' notification service (tests/MyTools/fakenotifyd) on the private session bus that ctest starts
// for a test with dbus-run-session: started by the constructor, ended by the destructor. Needs FAKENOTIFYD,
// the path of the built program.
#pragma once

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

// True when the test runs on the private bus that ctest gives it (SICHERUNG_PRIVATE_BUS); a test that sends
// notifications must not run on the user's desktop.
inline bool onPrivateBus()
{
    return qEnvironmentVariableIsSet("SICHERUNG_PRIVATE_BUS") &&
           qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS");
}

class FakeNotificationService {
public:
    // extraArgs: "--capabilities body,body-markup", "--silent".
    explicit FakeNotificationService(const QStringList &extraArgs = {})
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral(FAKENOTIFYD), QStringList{recordFile()} + extraArgs);
        // The name is taken before the line is printed.
        while (m_process.waitForReadyRead(10000) || m_process.canReadLine()) {
            if (m_process.readLine().startsWith("bereit"))
                return;
        }
    }
    ~FakeNotificationService()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished();
    }
    FakeNotificationService(const FakeNotificationService &) = delete;
    FakeNotificationService &operator=(const FakeNotificationService &) = delete;

    // Whether it took its name on the bus.
    bool running() const { return m_process.state() == QProcess::Running; }

    // The Notify calls so far, each as the service received it.
    QList<QJsonObject> calls() const
    {
        QList<QJsonObject> out;
        QFile file(recordFile());
        if (!file.open(QIODevice::ReadOnly))
            return out;
        for (const QByteArray &line : file.readAll().split('\n')) {
            if (!line.isEmpty())
                out << QJsonDocument::fromJson(line).object();
        }
        return out;
    }

private:
    QString recordFile() const { return m_dir.filePath(QStringLiteral("notify.jsonl")); }

    QTemporaryDir m_dir;
    QProcess m_process;
};
