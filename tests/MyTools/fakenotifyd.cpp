// A notification service of the tests' own, for a private session bus (dbus-run-session): it takes the name
// org.freedesktop.Notifications and appends each Notify call as one JSON line to RECORD.
//
//   fakenotifyd RECORD [--capabilities a,b,...] [--silent]
//
// --capabilities: what GetCapabilities answers (default "body"); --silent: never answers a call, as a hung
// service would. Prints "bereit" once the name is taken.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMetaType>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QVariantMap>
#include <cstdio>

class FakeNotifications : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    FakeNotifications(QString record, QStringList capabilities, bool silent)
        : m_record(std::move(record)), m_capabilities(std::move(capabilities)), m_silent(silent)
    {
    }

public slots:
    QStringList GetCapabilities()
    {
        if (m_silent)
            setDelayedReply(true);
        return m_capabilities;
    }

    uint Notify(const QString &appName, uint replacesId, const QString &appIcon, const QString &summary,
                const QString &body, const QStringList &actions, const QVariantMap &hints, int expireTimeout)
    {
        if (m_silent) {
            setDelayedReply(true);
            return 0;
        }
        // Each hint as its value and its D-Bus type ("y" for a byte), for the hints that must have one.
        QJsonObject hintsJson;
        for (auto it = hints.begin(); it != hints.end(); ++it) {
            const QVariant &value = it.value();
            const QJsonValue json = value.metaType().id() == QMetaType::UChar
                                        ? QJsonValue(int(value.value<uchar>()))
                                        : QJsonValue::fromVariant(value);
            hintsJson.insert(it.key(), json);
            hintsJson.insert(it.key() + QStringLiteral(":type"),
                             QString::fromLatin1(QDBusMetaType::typeToSignature(value.metaType())));
        }
        const QJsonObject call{{"app_name", appName}, {"replaces_id", qint64(replacesId)},
                               {"app_icon", appIcon}, {"summary", summary},
                               {"body", body},        {"actions", QJsonValue::fromVariant(actions)},
                               {"hints", hintsJson},  {"expire_timeout", expireTimeout}};
        QFile file(m_record);
        if (file.open(QIODevice::WriteOnly | QIODevice::Append))
            file.write(QJsonDocument(call).toJson(QJsonDocument::Compact) + '\n');
        return ++m_lastId;
    }

    void CloseNotification(uint) {}

private:
    QString m_record;
    QStringList m_capabilities;
    bool m_silent;
    uint m_lastId = 0;
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.isEmpty()) {
        std::fputs("Aufruf: fakenotifyd RECORD [--capabilities a,b] [--silent]\n", stderr);
        return 64;
    }
    QStringList capabilities{QStringLiteral("body")};
    const qsizetype at = args.indexOf(QStringLiteral("--capabilities"));
    if (at > 0 && at + 1 < args.size())
        capabilities = args[at + 1].split(u',', Qt::SkipEmptyParts);
    FakeNotifications service(args[0], capabilities, args.contains(QStringLiteral("--silent")));
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &service,
                            QDBusConnection::ExportAllSlots) ||
        !bus.registerService(QStringLiteral("org.freedesktop.Notifications"))) {
        std::fprintf(stderr, "fakenotifyd: %s\n", qPrintable(bus.lastError().message()));
        return 1;
    }
    std::puts("bereit");
    std::fflush(stdout);
    return app.exec();
}

#include "fakenotifyd.moc"
